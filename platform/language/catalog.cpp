// KitText through GNU gettext: the catalog is chosen once from the
// environment (or by KitSetLanguage) and read from the first folder that
// holds it: ../share/locale beside the program (installed), then the build
// tree's own (uninstalled runs and tests).
#include <libintl.h>
#include <locale.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "platform/kit_language.h"
#include "platform/kit_text.h"
#include "platform/kit_window.h"
#include "platform/language/language.h"

#ifndef __GLIBC__
#include <fstream>
#include <iterator>

#include "platform/language/mo_file.h"
#endif

#ifdef __GLIBC__
// glibc's count of catalog changes: raising it makes gettext look up its
// translations again after LANGUAGE changed (the gettext manual's way).
extern "C" int _nl_msg_cat_cntr;
#endif

namespace {

namespace fs = std::filesystem;

constexpr const char* kDomain = "tessel";

// The environment as the process got it, before the kit set LANGUAGE.
struct SavedEnvironment {
    std::optional<std::string> language, lc_all, lc_messages, lang;
};

struct State {
    bool started = false;
    SavedEnvironment environment;
    KitLanguage setting = KitLanguageAuto;
    std::vector<fs::path> folders;   // where catalogs are looked for
    kit::Language active;            // empty: every text as written
    // KitTextShiftJis's results, which must outlive every caller.
    std::map<std::string, std::string> shift_jis;
#ifndef __GLIBC__
    // Catalogs read by the kit, kept for the program's life (their texts are
    // handed out), and the active one.
    std::map<kit::Language, kit::MoFile> mo_files;
    const kit::MoFile* mo = nullptr;
#endif
};

State state;

std::optional<std::string> Saved(const char* name) {
    const char* value = std::getenv(name);
    return value ? std::optional<std::string>(value) : std::nullopt;
}

const char* Pointer(const std::optional<std::string>& value) { return value ? value->c_str() : nullptr; }

std::vector<fs::path> CatalogFolders() {
    std::vector<fs::path> folders;
    std::error_code failed;
    const fs::path program = fs::read_symlink("/proc/self/exe", failed);
    if (!failed) folders.push_back((program.parent_path().parent_path() / "share/locale").lexically_normal());
#ifdef __EMSCRIPTEN__
    // The page's file system carries the catalogs here (tools/tessel/CMakeLists.txt).
    folders.emplace_back("/locale");
#endif
#ifdef TESSEL_BUILD_LOCALE_DIR
    folders.emplace_back(TESSEL_BUILD_LOCALE_DIR);
#endif
    return folders;
}

// gettext ignores LANGUAGE while the messages locale is C; the player's
// own locale may not be installed at all (LANG=ja_JP.UTF-8 on a system
// that never generated it). C.UTF-8 is on every current glibc and lets
// LANGUAGE choose. The character type goes to UTF-8 too: the C library's
// own messages (strerror in a failed start, in SDL's reasons) follow
// LANGUAGE as well, and under an ASCII character type a Japanese one would
// come out as question marks. Single bytes classify in C.UTF-8 as in C.
void SetMessagesLocale() {
    const char* now = setlocale(LC_MESSAGES, "");
    if (!now) now = setlocale(LC_MESSAGES, nullptr);
    if (!now || std::strcmp(now, "C") == 0 || std::strcmp(now, "POSIX") == 0)
        if (!setlocale(LC_MESSAGES, "C.UTF-8")) setlocale(LC_MESSAGES, "C.utf8");
    if (!setlocale(LC_CTYPE, "C.UTF-8")) setlocale(LC_CTYPE, "C.utf8");
}

void Activate(const kit::Language& language) {
    state.active.clear();
    const fs::path folder = kit::FindCatalogFolder(state.folders, language);
    if (folder.empty()) return;   // no catalog to read: every text as written
    setenv("LANGUAGE", language.c_str(), 1);
    SetMessagesLocale();
#ifdef __GLIBC__
    bindtextdomain(kDomain, folder.c_str());
    bind_textdomain_codeset(kDomain, "UTF-8");
    ++_nl_msg_cat_cntr;
#else
    // Other C libraries' gettext reads no LANGUAGE, and the browser build's
    // cannot map its files: the kit reads the catalog itself.
    const auto [entry, added] = state.mo_files.try_emplace(language);
    if (added) {
        std::ifstream file(folder / language / "LC_MESSAGES" / (std::string(kDomain) + ".mo"), std::ios::binary);
        entry->second.Load(std::string(std::istreambuf_iterator<char>(file), {}));
    }
    state.mo = &entry->second;
#endif
    state.active = language;
}

kit::Language Wanted() {
    switch (state.setting) {
    case KitLanguageEnglish: return "en";
    case KitLanguageJapanese: return "ja";
    default: break;
    }
    const SavedEnvironment& saved = state.environment;
    return kit::ChooseLanguage(
        {Pointer(saved.language), Pointer(saved.lc_all), Pointer(saved.lc_messages), Pointer(saved.lang)},
        [](const kit::Language& language) { return !kit::FindCatalogFolder(state.folders, language).empty(); });
}

void Start() {
    if (state.started) return;
    state.started = true;
    state.environment = {Saved("LANGUAGE"), Saved("LC_ALL"), Saved("LC_MESSAGES"), Saved("LANG")};
    state.folders = CatalogFolders();
    Activate(Wanted());
}

// Where `file` lies: the working folder's path joined with it.
std::string FullPath(const char* file) {
    std::error_code failed;
    const fs::path folder = fs::current_path(failed);
    return failed ? std::string(file) : (folder / file).lexically_normal().string();
}

std::string Replaced(std::string text, const std::string& mark, const std::string& by) {
    for (size_t at = text.find(mark); at != std::string::npos; at = text.find(mark, at + by.size()))
        text.replace(at, mark.size(), by);
    return text;
}

int Width(const std::string& shift_jis) { return KitTextWidth(shift_jis.c_str(), static_cast<int>(shift_jis.size())); }

// The translation with `path` in place of "{file}", cut from
// the left (behind "...") only as far as the line needs to fit the screen.
std::string WithFile(const std::string& translation, const std::string& path) {
    std::string line = kit::Utf8ToShiftJis(Replaced(translation, "{file}", path));
    for (size_t cut = 0; Width(line) > KitScreenWidth && cut < path.size();) {
        do ++cut;
        while (cut < path.size() && (static_cast<unsigned char>(path[cut]) & 0xC0) == 0x80);
        line = kit::Utf8ToShiftJis(Replaced(translation, "{file}", "..." + path.substr(cut)));
    }
    return line;
}

const char* Keep(const std::string& key, const std::string& value) {
    return state.shift_jis.try_emplace(key, value).first->second.c_str();
}

}  // namespace

void KitSetLanguage(KitLanguage language) {
    Start();
    state.setting = language;
    Activate(Wanted());
}

const char* KitText(const char* source) {
    Start();
    // An empty msgid would fetch the catalog's header.
    if (!source || !source[0] || state.active.empty()) return source;
#ifdef __GLIBC__
    return dgettext(kDomain, source);
#else
    const char* translation = state.mo ? state.mo->Find(source) : nullptr;
    return translation ? translation : source;
#endif
}

const char* KitTextShiftJis(const char* source, const char* as_written, const char* file) {
    if (!source) return as_written;
    const char* translation = KitText(source);
    if (translation == source) {
        if (as_written) return as_written;
        return Keep(std::string("=") + source, kit::Utf8ToShiftJis(source));
    }
    if (!file) return Keep(std::string(">") + translation, kit::Utf8ToShiftJis(translation));
    const std::string path = FullPath(file);
    return Keep(std::string(">") + translation + '\0' + path, WithFile(translation, path));
}
