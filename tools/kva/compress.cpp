// kva compress FILE: one raw, unscrambled compressed block (the inverse of
// `kva expand`).
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "tools/kva/commands.h"
#include "tools/kva/writer/lz_compress.h"
#include "tools/kva/writer/read_file.h"
#include "tools/kva/writer/name_encoding.h"

namespace {

// Reads a whole file into memory, turns it into one block with a single CompressBlock call and
// writes that block to standard output. Arguments are checked before the file is read, and its
// size before it is compressed, so a refused input produces no output.
const char* const Usage =
    "usage: kva compress FILE [--level 1..9]\n"
    "Writes FILE as one raw, unscrambled compressed block to standard output\n"
    "(`kva expand` turns it back). The level runs from 1 (fastest) to 9\n"
    "(smallest, the default).\n";

int RunCompress(int argc, char** argv) {
    std::string path;
    int level = kva::DefaultLevel;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--help" || arg == "-h") {
            fputs(Usage, stdout);
            return KvaOk;
        } else if (arg == "--level") {
            char* end = nullptr;
            // Without a value after --level, end stays null and the test below fails. "6x" fails
            // because end stops at the x, and an empty value gives 0, which is below the lowest
            // level. Numbers too big for a long are clamped by strtol and fail the range check.
            const long value = i + 1 < argc ? strtol(argv[++i], &end, 10) : 0;
            if (end == nullptr || *end != '\0' || value < kva::MinLevel || value > kva::MaxLevel) {
                return KvaUsageError("compress", "--level takes 1 to 9");
            }
            level = static_cast<int>(value);
        } else if (path.empty() && (arg.empty() || arg[0] != '-')) {
            // An empty argument is accepted here but leaves path empty, so it ends in the "FILE is
            // needed" message. Unlike in `kva cat`, a lone "-" is refused.
            path = arg;
        } else {
            return KvaUsageError("compress", "unexpected argument " + arg);
        }
    }
    if (path.empty()) {
        return KvaUsageError("compress", "FILE is needed");
    }
    std::vector<uint8_t> input;
    std::string error;
    if (!kva::ReadWholeFile(path, input, error)) {
        fprintf(stderr, "kva compress: %s\n", error.c_str());
        return KvaFailed;
    }
    if (input.size() > kva::MaxBlockInput) {
        fprintf(stderr, "kva compress: \"%s\" is too large for one block\n", kva::ShowText(path).c_str());
        return KvaFailed;
    }
    const std::vector<uint8_t> block = kva::CompressBlock(input, level);
    // The flush is part of the test because fwrite may only have filled the buffer, leaving a full
    // disk to show up in fflush.
    if (fwrite(block.data(), 1, block.size(), stdout) != block.size() || fflush(stdout) != 0) {
        fprintf(stderr, "kva compress: cannot write the block: %s\n", strerror(errno));
        return KvaFailed;
    }
    return KvaOk;
}

const KvaRegistrar registrar({"compress", "compress a file into one raw block", RunCompress});

}  // namespace
