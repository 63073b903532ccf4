// The language subsystem's face inside the kit: the choice of catalog, the
// folder it is read from, and text conversions for the font.
#pragma once
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace kit {

// The language whose catalog shows, by its name in po/LINGUAS ("en",
// "ja", "pt_BR"); empty for the program's own texts as written.
using Language = std::string;

// The variables gettext reads, as the environment holds them (null when unset).
struct LocaleEnvironment {
    const char* language = nullptr;      // LANGUAGE
    const char* lc_all = nullptr;        // LC_ALL
    const char* lc_messages = nullptr;   // LC_MESSAGES
    const char* lang = nullptr;          // LANG
};

// gettext's order: the locale is the first of LC_ALL, LC_MESSAGES and LANG
// that is set and not empty. None, C or POSIX (C.UTF-8 included): as
// written. Otherwise LANGUAGE, when set, lists languages by preference, and
// its first entry with a catalog counts (a C entry stops the list: as
// written); without one, the locale's own language if it has a catalog,
// else English. An entry or locale "pt_BR.UTF-8" asks for "pt_BR", then "pt".
Language ChooseLanguage(const LocaleEnvironment& environment, const std::function<bool(const Language&)>& has_catalog);

// The folder holding <language>/LC_MESSAGES/tessel.mo: the first of
// `candidates` that does, or empty.
std::filesystem::path FindCatalogFolder(const std::vector<std::filesystem::path>& candidates, const Language& language);

// UTF-8 to Shift-JIS (code page 932) and back; a character the other side
// lacks becomes "?".
std::string Utf8ToShiftJis(const std::string& text);
std::string ShiftJisToUtf8(const std::string& text);

// printf into a string (for translated formats of the failed-start messages).
std::string FormatText(const char* format, ...) __attribute__((format(printf, 1, 2)));

}  // namespace kit
