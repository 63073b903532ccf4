// Inside the kit: the start-up question drawn by the kit itself, with its
// own font, so that the Japanese text reads the same on every desktop.
#pragma once

namespace kit {

// Yes, No or Cancel as KitAnswer; -1 when no window can be opened.
// The text is drawn in Shift-JIS with the kit's font; the caption goes to
// the window system as UTF-8.
int AskWithOwnBox(const char* text_sjis, const char* caption_utf8);

}  // namespace kit
