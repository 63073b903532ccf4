// Portable or installed: where the game plays and how it reaches its media.
#include "platform/kit_game_folder.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "archive/archive.h"
#include "archive/plain_file_ops.h"
#include "platform/kit_language.h"
#include "platform/kit_system.h"
#include "platform/language/language.h"

namespace fs = std::filesystem;

namespace {

constexpr const char* kArchiveName = "media.K-VA";
bool plays_installed = false;

// Loose media are the game's when the media folder holds the first picture
// the game loads and its title music, a name no other program's media share:
// a media folder of any other kind (Debian's /media, a project's pictures)
// does not make a folder the game's. Names are found regardless of letter
// case, as the game finds its media.
constexpr const char* kLooseMarkers[] = {"media\\image\\logo.png", "media\\bgm\\tam-x04_loop.ogg"};

bool HoldsLooseMedia() {
    for (const char* marker : kLooseMarkers) {
        struct stat info;
        if (stat(ResolvePathOnDisk(marker).c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return false;
    }
    return true;
}

// media.K-VA here mounts with the game's key. `why` gets the reason when an
// archive stands there but does not mount; a dangling link (an archive since
// uninstalled or moved) counts as none.
bool HoldsGameArchive(std::string& why) {
    Archive archive;
    const char* failure = nullptr;
    if (MountArchive(archive, kArchiveName, TESSEL_ARCHIVE_KEY_STRING, &failure) == 0) {
        UnmountArchive(archive);
        return true;
    }
    if (failure) why = failure;
    return false;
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
    // Portable only where the game really is: playing anywhere else would
    // write Data.dat and block.txt into a folder that is not the game's.
    std::string archive_failure;
    if (!failed && (HoldsGameArchive(archive_failure) || HoldsLooseMedia())) {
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
    // Said once the game's folder is entered, so that the log lands there.
    const std::string unmounted =
        archive_failure.empty() ? std::string()
                                : ((current / kArchiveName).string() + " " + KitText("did not mount") + ": " +
                                   archive_failure);
    if (archive.empty()) {
        std::string looked;
        for (const fs::path& candidate : candidates) looked += (looked.empty() ? "" : ", ") + candidate.string();
        why = kit::FormatText(
            KitText("no media: found neither media.K-VA nor the game's media folder in %s, nor an installed archive (looked for %s)"),
            current.empty() ? KitText("the current folder") : current.c_str(), looked.c_str());
        if (!unmounted.empty()) why += " (" + unmounted + ")";
        return false;
    }

    const fs::path folder = UserDataFolder();
    if (folder.empty()) {
        why = KitText("no home folder to keep the game's files in (HOME is not set)");
        return false;
    }
    fs::create_directories(folder, failed);
    if (failed || chdir(folder.c_str()) != 0) {
        why = kit::FormatText(KitText("cannot make or enter %s (%s)"), folder.c_str(),
                              (failed ? failed.message() : std::generic_category().message(errno)).c_str());
        return false;
    }
    if (!unmounted.empty()) KitReportProblem((unmounted + "; " + KitText("playing the installed game")).c_str());
    // Screenshots are a small part of the game: whatever stands in the way of
    // their folder (a file, a FIFO, a link to nowhere) costs only them.
    std::error_code no_shots;
    fs::create_directory("ScreenShot", no_shots);
    if (!fs::is_directory("ScreenShot", no_shots)) {
        const std::string problem = folder.string() + "/ScreenShot " + KitText("is not a folder and cannot be made one") +
                                    "; " + KitText("screenshots will not be saved");
        KitReportProblem(problem.c_str());
    }
    LinkArchive(folder, archive);
    plays_installed = true;
    return true;
}

bool KitPlaysInstalled() { return plays_installed; }
