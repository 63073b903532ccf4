// Which catalog the environment asks for, as gettext would read it, and
// where that catalog lies.
#include <string>
#include <system_error>

#include "platform/language/language.h"

namespace kit {
namespace {

bool Set(const char* value) { return value && value[0]; }

// "C", "POSIX" and their variants ("C.UTF-8", "C.utf8", "POSIX@x"): the
// locale of a system nobody chose a language for.
bool IsCLocale(const std::string& name) {
    const std::string base = name.substr(0, name.find_first_of(".@"));
    return base == "C" || base == "POSIX";
}

// The catalog a locale name asks for: "pt_BR" of "pt_BR.UTF-8@euro" when
// there is one, else its language "pt"; empty when neither has a catalog.
Language CatalogFor(const std::string& name, const std::function<bool(const Language&)>& has_catalog) {
    const Language territory = name.substr(0, name.find_first_of(".@"));
    const Language language = territory.substr(0, territory.find('_'));
    if (!territory.empty() && has_catalog(territory)) return territory;
    if (!language.empty() && has_catalog(language)) return language;
    return {};
}

}  // namespace

Language ChooseLanguage(const LocaleEnvironment& environment, const std::function<bool(const Language&)>& has_catalog) {
    const char* locale = Set(environment.lc_all)        ? environment.lc_all
                         : Set(environment.lc_messages) ? environment.lc_messages
                         : Set(environment.lang)        ? environment.lang
                                                        : nullptr;
    if (!locale || IsCLocale(locale)) return {};
    if (Set(environment.language)) {
        const std::string list = environment.language;
        for (size_t start = 0; start <= list.size();) {
            size_t end = list.find(':', start);
            if (end == std::string::npos) end = list.size();
            const std::string entry = list.substr(start, end - start);
            start = end + 1;
            if (entry.empty()) continue;
            // gettext stops at a C entry and shows the text as written.
            if (IsCLocale(entry)) return {};
            if (Language found = CatalogFor(entry, has_catalog); !found.empty()) return found;
        }
    }
    if (Language found = CatalogFor(locale, has_catalog); !found.empty()) return found;
    // The game's own texts are Japanese: whoever chose another language
    // reads English rather than them.
    return "en";
}

std::filesystem::path FindCatalogFolder(const std::vector<std::filesystem::path>& candidates, const Language& language) {
    if (language.empty()) return {};
    for (const std::filesystem::path& folder : candidates) {
        std::error_code ignored;
        if (!folder.empty() && std::filesystem::is_regular_file(folder / language / "LC_MESSAGES" / "tessel.mo", ignored))
            return folder;
    }
    return {};
}

}  // namespace kit
