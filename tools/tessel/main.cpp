// The game: the command line, the folder it plays in, then the shell's GameMain.
#include <cstdio>
#include <cstring>
#include <string>

#include "platform/kit_game_folder.h"
#include "platform/kit_system.h"
#include "shell/shell.h"
#include "tessel_version.h"
#if defined(__EMSCRIPTEN__)
#include "page_web.h"
#endif

namespace {

// Turns the command line into one of three outcomes: print and exit, refuse with status 2, or
// start the game. For a start, a replay is loaded first if one is named, then the game folder is
// entered, and only then does GameMain run, its return value becoming the exit status. In a
// browser build the page is also hooked up before GameMain and told the status after it.
void PrintHelp() {
    std::printf(
        "usage: tessel [-h | --help | --version | --replay FILE]\n"
        "Tessel, a block-breaking game for one player against the computer or two at one keyboard.\n"
        "\n"
        "Run without arguments to play. When the current folder holds the game (its\n"
        "media.K-VA, or a media folder with the game's own files), the game plays there\n"
        "(portable); otherwise it plays in $XDG_DATA_HOME/tessel (~/.local/share/tessel)\n"
        "with the installed media.\n"
        "Data.dat, block.txt and ScreenShot/ are kept in that folder. Texts show in\n"
        "English or Japanese, as LANGUAGE, LC_ALL, LC_MESSAGES or LANG ask.\n"
        "\n"
        "  -h, --help      print this help and exit\n"
        "  --version       print the version and exit\n"
        "  --replay FILE   play the match recorded in FILE (Space pauses, Right plays\n"
        "                  four times as fast while held, Escape leaves), then exit;\n"
        "                  Data.dat stays as it is. Every match is recorded in Replay/.\n"
        "\n"
        "Exit status: 0 after a normal quit, 1 when the game cannot start,\n"
        "2 for a wrong argument or a replay this game cannot play. See tessel(6).\n");
}

bool IsHelp(const char* argument) { return std::strcmp(argument, "--help") == 0 || std::strcmp(argument, "-h") == 0; }

}  // namespace

int main(int argc, char** argv) {
    // The exact count matters: --help with a further argument does not print help but falls
    // through to the unexpected-argument branch.
    if (argc == 2 && IsHelp(argv[1])) {
        PrintHelp();
        return 0;
    }
    if (argc == 2 && std::strcmp(argv[1], "--version") == 0) {
        std::printf("tessel %s\n", TESSEL_VERSION);
        return 0;
    }
    if (argc == 3 && std::strcmp(argv[1], "--replay") == 0) {
        // Read before the game moves to its folder: the name is the caller's.
        char why[256];
        // Any nonzero result stops the start, with the reason taken from the buffer. On success
        // control falls through to the normal start below.
        if (LoadReplay(argv[2], why, sizeof why) != 0) {
            std::fprintf(stderr, "tessel: replay %s: %s\n", argv[2], why);
            return 2;
        }
    } else if (argc > 1) {
        // After --help or --version the first argument too many is the wrong one.
        const bool known = IsHelp(argv[1]) || std::strcmp(argv[1], "--version") == 0;
        // A known first argument alone has already returned, so argv[2] exists here: "--help x"
        // names x, while "foo x" names foo. A bare --replay is not counted as known and is itself
        // named.
        std::fprintf(stderr, "tessel: unexpected argument '%s'\nusage: tessel [-h | --help | --version | --replay FILE]\n",
                     argv[known ? 2 : 1]);
        return 2;
    }
    std::string why;
    if (!KitEnterGameFolder(why)) {
        KitReportStartFailure(why.c_str());
        return 1;
    }
#if defined(__EMSCRIPTEN__)
    // Set before GameMain, which does not return until the game ends.
    WatchFramesForPage();
    const int status = GameMain();
    TellPageGameEnded(status);
    return status;
#else
    return GameMain();
#endif
}
