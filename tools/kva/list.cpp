// kva list ARCHIVE [PATTERN]: the files and folders inside an archive.
#include <cstdio>
#include <cstring>
#include <string>

#include "archive/archive.h"
#include "archive/archive_listing.h"
#include "tools/kva/commands.h"
#include "tools/kva/key_option.h"
#include "tools/kva/writer/archive_reader.h"
#include "tools/kva/writer/name_encoding.h"

namespace {

// Opens an archive and prints one tab-separated line per item, by one of two routes. With a
// pattern, RunList turns it into the archive's code page and steps through the matches with the
// find functions; without one, the reader walks the whole tree. Both routes end in PrintItem,
// which expects the time as six numbers and a name already made printable. Arguments are all read
// before the archive is opened, so a usage error touches no file.
const char* const Usage =
    "usage: kva list ARCHIVE [PATTERN] [--key-string S | --no-key]\n"
    "Prints every file and folder inside ARCHIVE, named by its path inside the\n"
    "archive with '/' between the names. With PATTERN, prints instead the items\n"
    "the game's listing operations return for it (less \".\" and \"..\"): a\n"
    "pattern inside the archive such as 'image/*.png', '/' or '\\' between the\n"
    "names ('*' stops at the first occurrence of the character after it, '?' is\n"
    "any one character).\n"
    "Names are shown in UTF-8, turned from the archive's code page, one line\n"
    "each: control characters escaped (\\n, \\t, \\r, others as \\xNN), a backslash\n"
    "as \\\\ and a '/' inside a name as \\x2F; a name that is not text of the code\n"
    "page shows its other bytes as \\xNN. PATTERN is taken in UTF-8.\n"
    "One line per item, tab-separated: d or f, size, last-write time\n"
    "(YYYY-MM-DD hh:mm:ss, local time), name.\n"
    "  --key-string S  key string (default: the build's)\n"
    "  --no-key        the archive was written without a key string\n";

int BadUsage(const std::string& message) { return KvaUsageError("list", message); }

// One line: d or f, size, last-write time, name (already shown as kva
// shows names).
void PrintItem(bool is_directory, uint32_t size, const uint32_t written[6], const std::string& name) {
    // The six numbers are year, month, day, hour, minute and second, padded with zeros so that the
    // columns line up: 2024, 5, 1, 9, 3, 7 gives 2024-05-01 09:03:07.
    printf("%c\t%u\t%04u-%02u-%02u %02u:%02u:%02u\t%s\n", is_directory ? 'd' : 'f', size, written[0], written[1],
           written[2], written[3], written[4], written[5], name.c_str());
}

bool IsDotItem(const FoundFile& found) { return strcmp(found.name, ".") == 0 || strcmp(found.name, "..") == 0; }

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
        // Take moves i past the value of --key-string, so S is not mistaken for ARCHIVE. It
        // returns true for a misused option too, which is why error is tested separately.
        if (key.Take(argc, argv, i, error)) {
            if (!error.empty()) return BadUsage(error);
        } else if (arg.size() > 1 && arg[0] == '-') {
            // A lone "-" is too short for this test and is taken as a path or pattern.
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

    kva::ArchiveReader reader;
    std::string error;
    if (!reader.Open(archive_path, key.KeyString(), error)) {
        fprintf(stderr, "kva list: %s\n", error.c_str());
        return KvaFailed;
    }
    const Archive& archive = reader.archive();
    // Needs the opened archive. It serves both directions: PATTERN into the archive's code page,
    // and names back out for display.
    const uint32_t code_page = kva::NameCodePage(archive);
    if (pattern) {
        std::string inner;
        if (!kva::ToCodePage(pattern, code_page, inner, error)) {
            fprintf(stderr, "kva list: cannot list \"%s\": %s\n", kva::ShowGamePath(pattern).c_str(), error.c_str());
            return KvaFailed;
        }
        FoundFile found;
        // A successful first call has already filled found, hence the do-while. A null result
        // prints nothing and is not treated as a failure.
        if (ArchiveFind* find = FindFirstInArchive(archive, inner.c_str(), &found)) {
            do {
                // Only the printing is skipped, so the loop still goes on to the items after a dot
                // item.
                if (!IsDotItem(found))
                    PrintItem(found.is_directory, found.size, found.written, kva::ShowName(found.name, code_page));
            } while (FindNextInArchive(find, &found) == 0);
            CloseArchiveFind(find);
        }
    } else {
        // Each name shown on its own, so a '/' inside one cannot pass for a separator.
        reader.Walk(
            [&](const kva::VisitedEntry& entry) {
                uint32_t written[6];
                // A walked record holds its time in one value, unlike FoundFile, whose written
                // already has the six parts.
                BreakDownFileTime(entry.record.written, written);
                PrintItem(entry.record.IsDirectory(), entry.record.data_size, written,
                          kva::ShowArchivePath(entry.path, code_page));
                return true;
            },
            [](const kva::VisitedEntry&) { return true; }, error);
    }
    return fflush(stdout) == 0 ? KvaOk : KvaFailed;
}

const KvaRegistrar registrar({"list", "list the files and folders inside an archive", RunList});

}  // namespace
