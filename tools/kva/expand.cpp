// kva expand FILE: one raw, unscrambled compressed block expanded.
#include <cstdio>
#include <new>
#include <string>
#include <vector>

#include "archive/expand_block.h"
#include "tools/kva/commands.h"
#include "tools/kva/writer/read_file.h"
#include "tools/kva/writer/name_encoding.h"

namespace {

// Expands one block in two passes of ExpandBlock: the first, without an output buffer, gives the
// size, and the second fills a buffer of exactly that size. Output starts only after both passes
// agree, so a damaged block leaves standard output empty.
const char* const Usage =
    "usage: kva expand FILE\n"
    "Expands FILE, one raw compressed block as stored in an archive after\n"
    "unscrambling (9-byte head, then tokens), and writes the result to standard\n"
    "output. A damaged block writes nothing and exits with status 1.\n";

int RunExpand(int argc, char** argv) {
    if (argc == 2 && (std::string(argv[1]) == "--help" || std::string(argv[1]) == "-h")) {
        fputs(Usage, stdout);
        return KvaOk;
    }
    // The argc test comes first so that argv[1] is read only when it exists. A lone "-" passes as
    // a file name, since only a dash followed by more text counts as an option.
    if (argc != 2 || (argv[1][0] == '-' && argv[1][1] != 0)) {
        return KvaUsageError("expand", argc != 2 ? "one FILE is needed" : "unknown option");
    }
    const char* path = argv[1];
    const std::string shown = kva::ShowText(path);
    std::vector<uint8_t> block;
    std::string error;
    if (!kva::ReadWholeFile(path, block, error)) {
        fprintf(stderr, "kva expand: %s\n", error.c_str());
        return KvaFailed;
    }
    const int64_t size = ExpandBlock(block.data(), block.size(), nullptr, 0);
    std::vector<uint8_t> output;
    try {
        // A negative size marks an unsound block and is left for the check below. Cast to size_t
        // it would become huge, and resize would throw length_error, which this handler does not
        // catch.
        if (size >= 0) output.resize(static_cast<size_t>(size));
    } catch (const std::bad_alloc&) {
        fprintf(stderr, "kva expand: \"%s\" names %lld bytes, more than can be allocated\n", shown.c_str(),
                static_cast<long long>(size));
        return KvaFailed;
    }
    // The first pass alone does not prove the block sound: the second must also return the size
    // announced.
    if (size < 0 || ExpandBlock(block.data(), block.size(), output.data(), output.size()) != size) {
        fprintf(stderr, "kva expand: \"%s\" is not a sound compressed block\n", shown.c_str());
        return KvaFailed;
    }
    // An empty expansion writes nothing: fwrite is not to be handed a null buffer.
    const bool written = output.empty() || fwrite(output.data(), 1, output.size(), stdout) == output.size();
    if (!written || fflush(stdout) != 0) {
        fprintf(stderr, "kva expand: cannot write the expansion of \"%s\"\n", shown.c_str());
        return KvaFailed;
    }
    return KvaOk;
}

const KvaRegistrar registrar({"expand", "expand a raw compressed block to standard output", RunExpand});

}  // namespace
