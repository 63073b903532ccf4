// kva pack DIR ARCHIVE: an archive standing for a folder.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "tools/kva/commands.h"
#include "tools/kva/key_option.h"
#include "tools/kva/writer/archive_writer.h"
#include "tools/kva/writer/disk_tree.h"
#include "tools/kva/writer/name_encoding.h"

namespace {

const char* const Usage =
    "usage: kva pack DIR ARCHIVE [--key-string S | --no-key] [--version 0..4]\n"
    "                [--code-page N] [--store] [--level 1..9]\n"
    "Writes ARCHIVE standing for the folder DIR: every file and folder with its\n"
    "name, folder attribute, creation and last-write times, and contents\n"
    "compressed where that makes them smaller, all scrambled with the key.\n"
    "  --key-string S  scramble with the key of S (default: the build's key string)\n"
    "  --no-key        scramble with the key of no key string\n"
    "  --version N     archive version 0 to 4 (default 4; below 2 nothing is compressed)\n"
    "  --code-page N   code page the names are written in (default 932; version 4 only)\n"
    "  --store         store every file as it is\n"
    "  --level N       compression level 1 (fastest) to 9 (smallest, default)\n"
    "Names are taken in UTF-8, the file system's encoding, and written in the\n"
    "archive's code page; a name the code page cannot hold, or would not give\n"
    "back unchanged, is refused, naming it. Below version 4, and in code pages\n"
    "other than 932, 936, 949 and 950, names must be plain ASCII.\n"
    "The same tree always gives the same bytes. Where the file system records no\n"
    "creation time, the last-write time stands in for it.\n";

int BadUsage(const std::string& message) { return KvaUsageError("pack", Usage, message); }

bool ParseNumber(const char* text, long low, long high, long& value) {
    char* end = nullptr;
    errno = 0;
    value = strtol(text, &end, 10);
    return errno == 0 && end != text && *end == '\0' && value >= low && value <= high;
}

int RunPack(int argc, char** argv) {
    std::string folder, archive_path;
    kva::PackOptions options;
    KeyOption key;
    bool code_page_chosen = false;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        const bool has_value = i + 1 < argc;
        long number = 0;
        if (arg == "--help" || arg == "-h") {
            fputs(Usage, stdout);
            return KvaOk;
        } else if (std::string key_error; key.Take(argc, argv, i, key_error)) {
            if (!key_error.empty()) return BadUsage(key_error);
        } else if (arg == "--version") {
            if (!has_value || !ParseNumber(argv[++i], 0, 4, number)) return BadUsage("--version takes 0 to 4");
            options.version = static_cast<uint16_t>(number);
        } else if (arg == "--code-page") {
            if (!has_value || !ParseNumber(argv[++i], 0, 65535, number)) return BadUsage("--code-page takes 0 to 65535");
            options.code_page = static_cast<uint32_t>(number);
            code_page_chosen = true;
        } else if (arg == "--store") {
            options.store_only = true;
        } else if (arg == "--level") {
            if (!has_value || !ParseNumber(argv[++i], kva::MinLevel, kva::MaxLevel, number))
                return BadUsage("--level takes 1 to 9");
            options.level = static_cast<int>(number);
        } else if (!arg.empty() && arg[0] == '-' && arg != "-") {
            return BadUsage("unknown option " + arg);
        } else if (folder.empty()) {
            folder = arg;
        } else if (archive_path.empty()) {
            archive_path = arg;
        } else {
            return BadUsage("too many arguments");
        }
    }
    if (folder.empty() || archive_path.empty()) return BadUsage("DIR and ARCHIVE are needed");
    if (code_page_chosen && options.version < 4) return BadUsage("only version 4 records a code page");
    options.key = DeriveKey(key.KeyString());

    try {
        kva::PackEntry tree = kva::ReadTree(folder);
        kva::ConvertTreeNames(tree, folder, options.version, options.code_page);
        const std::vector<uint8_t> image = kva::BuildArchive(tree, options);
        // Written beside the target and renamed, so a failed pack leaves no
        // half-written archive where the game would find it.
        const std::string temporary = archive_path + ".partial";
        FILE* out = fopen(temporary.c_str(), "wb");
        if (!out) {
            fprintf(stderr, "kva pack: cannot write \"%s\": %s\n", temporary.c_str(), strerror(errno));
            return KvaFailed;
        }
        const bool written = fwrite(image.data(), 1, image.size(), out) == image.size();
        const bool closed = fclose(out) == 0;
        if (!written || !closed || rename(temporary.c_str(), archive_path.c_str()) != 0) {
            fprintf(stderr, "kva pack: cannot write \"%s\": %s\n", archive_path.c_str(), strerror(errno));
            remove(temporary.c_str());
            return KvaFailed;
        }
    } catch (const kva::PackError& error) {
        fprintf(stderr, "kva pack: %s\n", error.what());
        return KvaFailed;
    } catch (const std::bad_alloc&) {
        fprintf(stderr, "kva pack: \"%s\" does not fit in memory\n", folder.c_str());
        return KvaFailed;
    }
    return KvaOk;
}

const KvaRegistrar registrar({"pack", "pack a folder into an archive", RunPack});

}  // namespace
