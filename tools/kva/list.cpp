// kva list ARCHIVE [PATTERN]: what the listing operations give inside an archive.
#include <cstdio>
#include <string>

#include "archive/archive.h"
#include "archive/archive_listing.h"
#include "tools/kva/commands.h"
#include "tools/kva/key_option.h"

namespace {

const char* const Usage =
    "usage: kva list ARCHIVE [PATTERN] [--key-string S | --no-key]\n"
    "Mounts ARCHIVE and prints the items the listing operations return for\n"
    "PATTERN, a pattern inside the archive such as 'IMAGE\\*.png' ('*' stops at the\n"
    "first occurrence of the character after it, '?' is any one character).\n"
    "Without PATTERN every file and folder of every directory is printed, named\n"
    "by its path inside the archive.\n"
    "One line per item, tab-separated: d or f, size, last-write time\n"
    "(YYYY-MM-DD hh:mm:ss, local time), name as written.\n"
    "  --key-string S  key string (default: the build's)\n"
    "  --no-key        the archive was written without a key string\n";

int BadUsage(const std::string& message) { return KvaUsageError("list", Usage, message); }

void PrintItem(const FoundFile& found, const std::string& name) {
    printf("%c\t%u\t%04u-%02u-%02u %02u:%02u:%02u\t%s\n", found.is_directory ? 'd' : 'f', found.size,
           found.written[0], found.written[1], found.written[2], found.written[3], found.written[4], found.written[5],
           name.c_str());
}

// Every item below `directory`, depth first; a directory's own items before
// those of its subdirectories' contents. `depth` guards against loops.
void ListTree(const Archive& archive, const std::string& directory, int depth) {
    if (depth > 64) return;
    FoundFile found;
    const std::string pattern = directory.empty() ? "*" : directory + "\\*";
    ArchiveFind* find = FindFirstInArchive(archive, pattern.c_str(), &found);
    if (!find) return;
    do {
        const std::string name = found.name;
        if (name == "." || name == "..") continue;
        const std::string path = directory.empty() ? name : directory + "\\" + name;
        PrintItem(found, path);
        if (found.is_directory) ListTree(archive, path, depth + 1);
    } while (FindNextInArchive(find, &found) == 0);
    CloseArchiveFind(find);
}

int RunList(int argc, char** argv) {
    KeyOption key;
    const char* archive_path = nullptr;
    const char* pattern = nullptr;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        std::string error;
        if (arg == "--help" || arg == "-h") {
            fputs(Usage, stdout);
            return KvaOk;
        }
        if (key.Take(argc, argv, i, error)) {
            if (!error.empty()) return BadUsage(error);
        } else if (arg.size() > 1 && arg[0] == '-') {
            return BadUsage("unknown option " + arg);
        } else if (!archive_path) {
            archive_path = argv[i];
        } else if (!pattern) {
            pattern = argv[i];
        } else {
            return BadUsage("too many arguments");
        }
    }
    if (!archive_path) return BadUsage("ARCHIVE is missing");

    Archive archive;
    if (MountArchive(archive, archive_path, key.KeyString()) != 0) {
        fprintf(stderr, "kva list: cannot mount %s (missing, not an archive, another key, or damaged)\n",
                archive_path);
        return KvaFailed;
    }
    if (pattern) {
        FoundFile found;
        if (ArchiveFind* find = FindFirstInArchive(archive, pattern, &found)) {
            do PrintItem(found, found.name);
            while (FindNextInArchive(find, &found) == 0);
            CloseArchiveFind(find);
        }
    } else {
        ListTree(archive, "", 0);
    }
    UnmountArchive(archive);
    return fflush(stdout) == 0 ? KvaOk : KvaFailed;
}

const KvaRegistrar registrar({"list", "list the files and folders inside an archive", RunList});

}  // namespace
