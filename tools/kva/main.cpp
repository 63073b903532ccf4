// `kva`: the archive tool. Each subcommand lives in a file of its own and
// registers itself through KvaRegistrar; this file only dispatches.
#include <malloc.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <exception>
#include <vector>

#include "tessel_version.h"
#include "tools/kva/commands.h"
#include "tools/kva/writer/name_encoding.h"

namespace {

// Built on first use, so registrars in other files may run in any order.
std::vector<KvaCommand>& Commands() {
    static std::vector<KvaCommand> commands;
    return commands;
}

void PrintUsage(FILE* out) {
    fputs("usage: kva COMMAND [ARGS...]\n"
          "Reads and writes the game's media archives (scrambled, optionally compressed\n"
          "files standing for a folder, such as media.K-VA beside the media folder).\n"
          "\ncommands:\n",
          out);
    std::vector<KvaCommand> sorted = Commands();
    std::sort(sorted.begin(), sorted.end(), [](const KvaCommand& a, const KvaCommand& b) {
        return strcmp(a.name, b.name) < 0;
    });
    for (const KvaCommand& command : sorted) fprintf(out, "  %-10s %s\n", command.name, command.summary);
    fputs("\n`kva COMMAND --help` explains a command.\n"
          "Exit status: 0 done, 1 the operation failed, 2 bad arguments.\n",
          out);
}

}  // namespace

KvaRegistrar::KvaRegistrar(const KvaCommand& command) { Commands().push_back(command); }

int main(int argc, char** argv) {
    // Files, blocks and parse tables of up to 32 MB are allocated and freed
    // over and over: kept in the heap, their pages are reused instead of
    // being mapped, faulted in and unmapped again for every file.
    mallopt(M_MMAP_THRESHOLD, 32 << 20);
    mallopt(M_TRIM_THRESHOLD, 128 << 20);
    if (argc < 2) {
        PrintUsage(stderr);
        return KvaBadUsage;
    }
    if (strcmp(argv[1], "--help") == 0 || strcmp(argv[1], "-h") == 0 || strcmp(argv[1], "help") == 0) {
        PrintUsage(stdout);
        return KvaOk;
    }
    if (strcmp(argv[1], "--version") == 0) {
        printf("kva %s\n", TESSEL_VERSION);
        return KvaOk;
    }
    for (const KvaCommand& command : Commands()) {
        if (strcmp(command.name, argv[1]) != 0) continue;
        // Commands report their own failures with the path concerned; this
        // catches what slipped past them, so nothing ends in an abort.
        try {
            return command.run(argc - 1, argv + 1);
        } catch (const std::exception& error) {
            fprintf(stderr, "kva %s: %s\n", command.name, error.what());
            return KvaFailed;
        }
    }
    fprintf(stderr, "kva: unknown command '%s'\nsee `kva --help`\n", kva::ShowText(argv[1]).c_str());
    return KvaBadUsage;
}
