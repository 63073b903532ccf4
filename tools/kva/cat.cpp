// kva cat PATH: a file read exactly as the game reads a media path.
#include <cstdio>
#include <string>
#include <vector>

#include "archive/file_ops.h"
#include "tools/kva/commands.h"
#include "tools/kva/key_option.h"

namespace {

const char* const Usage =
    "usage: kva cat PATH [--key-string S | --no-key] [--extension EXT]\n"
    "Opens PATH from the current directory through the archive-aware file\n"
    "operations, as the game opens a media path, and writes its bytes to standard\n"
    "output. When an archive stands for a folder of the path (media.K-VA beside\n"
    "media for 'media\\image\\logo.png'), the file comes from that archive and the\n"
    "loose file is not tried; otherwise the loose file is read.\n"
    "  --key-string S  key string for archives (default: the build's)\n"
    "  --no-key        archives were written without a key string\n"
    "  --extension EXT archive extension (default K-VA)\n";

int BadUsage(const std::string& message) { return KvaUsageError("cat", Usage, message); }

int RunCat(int argc, char** argv) {
    KeyOption key;
    std::string extension = "K-VA";
    const char* path = nullptr;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        std::string error;
        if (arg == "--help" || arg == "-h") {
            fputs(Usage, stdout);
            return KvaOk;
        }
        if (key.Take(argc, argv, i, error)) {
            if (!error.empty()) return BadUsage(error);
        } else if (arg == "--extension") {
            if (i + 1 >= argc) return BadUsage("--extension needs a value");
            extension = argv[++i];
        } else if (arg.size() > 1 && arg[0] == '-') {
            return BadUsage("unknown option " + arg);
        } else if (path) {
            return BadUsage("one PATH only");
        } else {
            path = argv[i];
        }
    }
    if (!path) return BadUsage("PATH is missing");

    StartArchiveLayer();
    SetArchiveUse(1);
    SetArchiveExtension(extension.c_str());
    SetArchiveKeyString(key.KeyString());
    const FileOps& ops = CurrentFileOps();
    const FileHandle handle = ops.open(path, 0, 0, 0);
    if (handle == 0) {
        fprintf(stderr, "kva cat: cannot open %s\n", path);
        StopArchiveLayer();
        return KvaFailed;
    }
    std::vector<char> buffer(1 << 16);
    int status = KvaOk;
    for (int got; (got = ops.read(buffer.data(), 1, buffer.size(), handle)) > 0;) {
        if (fwrite(buffer.data(), 1, static_cast<size_t>(got), stdout) != static_cast<size_t>(got)) {
            fprintf(stderr, "kva cat: cannot write %s to standard output\n", path);
            status = KvaFailed;
            break;
        }
    }
    ops.close(handle);
    StopArchiveLayer();
    if (fflush(stdout) != 0) status = KvaFailed;
    return status;
}

const KvaRegistrar registrar({"cat", "write a media path's bytes, read as the game reads it", RunCat});

}  // namespace
