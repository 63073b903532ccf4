// Replays a fuzz corpus through a target's entry point in the ordinary build:
// `archive_fuzz_replay mount|expand DIR`.
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

#include "fuzz/archive/fuzz_targets.h"

// Feeds each regular file of one directory to the chosen fuzz entry point, all in one process, so
// a failed check aborts the run at that input. It returns 2 for a wrong command line and 1 when
// nothing was replayed, so an empty corpus can't pass as success.
int main(int argc, char** argv) {
    if (argc != 3 || (strcmp(argv[1], "mount") != 0 && strcmp(argv[1], "expand") != 0)) {
        fprintf(stderr, "usage: %s mount|expand CORPUS-DIR\n", argv[0]);
        return 2;
    }
    const bool mount = strcmp(argv[1], "mount") == 0;
    int count = 0;
    for (const auto& entry : std::filesystem::directory_iterator(argv[2])) {
        // Subdirectories are skipped, not descended into.
        if (!entry.is_regular_file()) continue;
        std::ifstream in(entry.path(), std::ios::binary);
        const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        if (mount)
            FuzzMountImage(bytes.data(), bytes.size());
        else
            FuzzExpandBlock(bytes.data(), bytes.size());
        ++count;
    }
    printf("%d inputs replayed\n", count);
    return count > 0 ? 0 : 1;
}
