// The game folder in a browser page: the page (web/page.js) lays out
// /tessel before the game starts, with the downloaded media.K-VA and the
// player's files restored from the browser's storage; the game plays there.
#include "platform/kit_game_folder.h"

#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <string>
#include <system_error>

namespace fs = std::filesystem;

namespace {

constexpr const char* kPageFolder = "/tessel";

}  // namespace

bool KitEnterGameFolder(std::string& why) {
    std::error_code failed;
    if (!fs::is_regular_file(fs::path(kPageFolder) / "media.K-VA", failed)) {
        why = std::string("no media: the page put no media.K-VA into ") + kPageFolder;
        return false;
    }
    if (chdir(kPageFolder) != 0) {
        why = std::string("cannot enter ") + kPageFolder + " (" + std::generic_category().message(errno) + ")";
        return false;
    }
    return true;
}

// The page's folder is the player's own in the browser's storage, like a
// portable folder: the settings lie beside Data.dat and are kept with it.
bool KitPlaysInstalled() { return false; }
