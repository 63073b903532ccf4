// Portable or installed: where the game plays and how it reaches its media.
#include "platform/kit_game_folder.h"

#include <pwd.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "platform/kit_language.h"
#include "platform/language/language.h"

namespace fs = std::filesystem;

namespace {

constexpr const char* kArchiveName = "media.K-VA";
bool plays_installed = false;

bool HoldsMedia(const fs::path& folder) {
    std::error_code ignored;
    // A dangling link (an archive since uninstalled or moved) is no media.
    return fs::is_regular_file(folder / kArchiveName, ignored) || fs::is_directory(folder / "media", ignored);
}

// The installed archives a program at `program` may belong to, in the order
// they are tried: the usual prefix layout, then Debian's games layout.
std::vector<fs::path> InstalledArchives(const fs::path& program) {
    const fs::path prefix = program.parent_path().parent_path();
    return {(prefix / "share/tessel" / kArchiveName).lexically_normal(),
            (prefix / "share/games/tessel" / kArchiveName).lexically_normal()};
}

fs::path UserDataFolder() {
    // The base directory specification ignores a relative path.
    const char* data_home = std::getenv("XDG_DATA_HOME");
    if (data_home && data_home[0] == '/') return fs::path(data_home) / "tessel";
    const char* home = std::getenv("HOME");
    if (!home || !home[0]) {
        const passwd* user = getpwuid(getuid());
        home = user ? user->pw_dir : nullptr;
    }
    if (!home || !home[0]) return {};
    return fs::path(home) / ".local/share/tessel";
}

// media.K-VA in the per-user folder becomes a link to `archive`, replaced
// in one rename so that no start ever sees it missing. Anything else of
// that name is the player's own and stays as it is.
void LinkArchive(const fs::path& folder, const fs::path& archive) {
    const fs::path link = folder / kArchiveName;
    std::error_code failed;
    const fs::file_status status = fs::symlink_status(link, failed);
    if (fs::exists(status) && !fs::is_symlink(status)) return;
    if (fs::is_symlink(status) && fs::read_symlink(link, failed) == archive) return;
    const fs::path fresh = folder / (std::string(kArchiveName) + ".new-link");
    fs::remove(fresh, failed);
    fs::create_symlink(archive, fresh, failed);
    if (!failed) fs::rename(fresh, link, failed);
    if (failed) fs::remove(fresh, failed);
}

}  // namespace

bool KitEnterGameFolder(std::string& why) {
    std::error_code failed;
    const fs::path current = fs::current_path(failed);
    if (!failed && HoldsMedia(current)) {
        plays_installed = false;
        return true;
    }

    const fs::path program = fs::read_symlink("/proc/self/exe", failed);
    std::vector<fs::path> candidates;
    if (!failed) candidates = InstalledArchives(program);
    fs::path archive;
    for (const fs::path& candidate : candidates)
        if (fs::is_regular_file(candidate, failed)) {
            archive = candidate;
            break;
        }
    if (archive.empty()) {
        std::string looked;
        for (const fs::path& candidate : candidates) looked += (looked.empty() ? "" : ", ") + candidate.string();
        why = kit::FormatText(
            KitText("no media: found neither media.K-VA nor a media folder in %s, nor an installed archive (looked for %s)"),
            current.empty() ? KitText("the current folder") : current.c_str(), looked.c_str());
        return false;
    }

    const fs::path folder = UserDataFolder();
    if (folder.empty()) {
        why = KitText("no home folder to keep the game's files in (HOME is not set)");
        return false;
    }
    fs::create_directories(folder / "ScreenShot", failed);
    if (failed || chdir(folder.c_str()) != 0) {
        why = kit::FormatText(KitText("cannot make or enter %s (%s)"), folder.c_str(),
                              (failed ? failed.message() : std::generic_category().message(errno)).c_str());
        return false;
    }
    LinkArchive(folder, archive);
    plays_installed = true;
    return true;
}

bool KitPlaysInstalled() { return plays_installed; }
