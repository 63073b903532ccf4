// The player's language for every text the kit and the game show beside the
// game's own frames: the start-up box, the save-error screen, the player's
// layer, the messages of a failed start.
//
// Texts are looked up in GNU gettext catalogs (domain "tessel"). A text's
// source is the text as the program writes it: the game's own Japanese
// texts, or English for the kit's newer ones. The language comes from the
// environment as gettext reads it (LANGUAGE, then LC_ALL, LC_MESSAGES,
// LANG): a Japanese one shows Japanese, any other English, and the C or
// POSIX locale, or none at all, shows every text as written, so that where
// nobody chose a language the game's screens stay exactly its own.
// KitSetLanguage overrides the environment. Call these on the main thread.
#pragma once

enum KitLanguage { KitLanguageAuto = 0, KitLanguageEnglish = 1, KitLanguageJapanese = 2 };

// The language from now on: Auto follows the environment.
void KitSetLanguage(KitLanguage language);

// The text `source` (UTF-8) in the player's language, as UTF-8. The result
// is `source` itself when the text shows as written; it lives as long as
// the program.
const char* KitText(const char* source);

// The same for the kit's built-in font, which draws Shift-JIS: the text
// `source` (UTF-8) in the player's language, converted to Shift-JIS. When
// the text shows as written the result is `as_written`, the program's own
// Shift-JIS bytes of `source` (or `source` converted, when it is null), so
// that those bytes reach the screen untouched. When `file` is given, every
// "{file}" in a translation stands for the full path of `file` (a path
// relative to the working folder), shortened from the left with "..." only
// where the line would not fit the 640-pixel screen. The result lives as
// long as the program.
const char* KitTextShiftJis(const char* source, const char* as_written, const char* file = nullptr);

// Marks a text for the catalogs where it is written but translated later
// (xgettext reads both names); returns it unchanged.
constexpr const char* KitTextSource(const char* source) { return source; }
