// Inside the kit: the start-up question, and the message of a start that
// fails when the system's box cannot be shown, drawn by the kit itself with
// its own font, so that the Japanese text reads the same on every desktop.
#pragma once

namespace kit {

// Yes, No or Cancel as KitAnswer; -1 when no window can be opened.
// The text is drawn in Shift-JIS with the kit's font; the caption goes to
// the window system as UTF-8.
int AskWithOwnBox(const char* text_sjis, const char* caption_utf8);

// A message with one OK button, drawn the same way (the text, UTF-8, is
// wrapped to the box's width); waits until it is dismissed. 0 once it was
// shown, -1 when no window can be opened.
int ShowMessageWithOwnBox(const char* text_utf8, const char* caption_utf8);

}  // namespace kit
