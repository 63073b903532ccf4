// The game: the command line, the folder it plays in, then the shell's GameMain.
#include <cstdio>
#include <cstring>
#include <string>

#include "platform/kit_game_folder.h"
#include "platform/kit_system.h"
#include "shell/shell.h"
#include "tessel_version.h"

namespace {

void PrintHelp() {
    std::printf(
        "usage: tessel [--help | --version]\n"
        "Tessel, a block-breaking game for one player against the computer or two at one keyboard.\n"
        "\n"
        "Run without arguments to play. When the current folder holds the game (its\n"
        "media.K-VA, or a media folder with the game's own files), the game plays there\n"
        "(portable); otherwise it plays in $XDG_DATA_HOME/tessel (~/.local/share/tessel)\n"
        "with the installed media.\n"
        "Data.dat, block.txt and ScreenShot/ are kept in that folder.\n"
        "\n"
        "  --help     print this help and exit\n"
        "  --version  print the version and exit\n"
        "\n"
        "Exit status: 0 after a normal quit, 1 when the game cannot start,\n"
        "2 for a wrong argument. See tessel(6).\n");
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 2 && std::strcmp(argv[1], "--help") == 0) {
        PrintHelp();
        return 0;
    }
    if (argc == 2 && std::strcmp(argv[1], "--version") == 0) {
        std::printf("tessel %s\n", TESSEL_VERSION);
        return 0;
    }
    if (argc > 1) {
        // After --help or --version the first argument too many is the wrong one.
        const bool known = std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "--version") == 0;
        std::fprintf(stderr, "tessel: unexpected argument '%s'\nusage: tessel [--help | --version]\n",
                     argv[known ? 2 : 1]);
        return 2;
    }
    std::string why;
    if (!KitEnterGameFolder(why)) {
        KitReportStartFailure(why.c_str());
        return 1;
    }
    return GameMain();
}
