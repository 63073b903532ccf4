// kva verify ARCHIVE: mounts an archive, reads and expands every entry, and
// reports what is damaged.
#include <cstdio>
#include <span>
#include <string>

#include "tools/kva/commands.h"
#include "tools/kva/progress.h"
#include "tools/kva/writer/archive_reader.h"
#include "tools/kva/writer/extracted_names.h"
#include "tools/kva/writer/name_encoding.h"
#include "tools/kva/key_option.h"

namespace {

// Checks an archive by walking it and reading every file's contents without keeping them.
// RunVerify parses the arguments, opens the reader and passes Walk two callbacks that share one
// ExtractedNames: the first enters and checks each entry, the second calls Leave. Faults are
// reported as they are found and counted, and the count decides the exit status at the end. A walk
// that itself fails is reported separately, before the count is looked at.
const char* const Usage =
    "usage: kva verify ARCHIVE [--key-string S | --no-key] [--quiet]\n"
    "Mounts ARCHIVE, reads and expands every entry and checks every name as\n"
    "`kva extract` does, and names each entry that is damaged or that extract\n"
    "would refuse. The format carries no checksum, so only damage that breaks\n"
    "the archive's structure is found: tables that do not hold together, data\n"
    "past the end of the file, a compressed block that does not expand to its\n"
    "recorded size. Changed bytes in an entry stored as it is (uncompressed),\n"
    "or in the literal bytes of a compressed one, cannot be found.\n"
    "Progress is shown on a terminal once checking takes a while, unless --quiet.\n"
    "Exit status 0 when all is sound, 1 on any damage.\n";

int RunVerify(int argc, char** argv) {
    KeyOption key;
    std::string archive_path;
    bool quiet = false;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--help" || arg == "-h") {
            fputs(Usage, stdout);
            return KvaOk;
        }
        if (arg == "--quiet") {
            quiet = true;
            continue;
        }
        std::string key_error;
        if (key.Take(argc, argv, i, key_error)) {
            // An empty key_error means the option was taken properly, together with its value if
            // it has one.
            if (key_error.empty()) continue;
            return KvaUsageError("verify", key_error);
        }
        // A second path is refused here as well. Unlike in kva pack, a lone "-" counts as an
        // option and not as a path.
        if ((!arg.empty() && arg[0] == '-') || !archive_path.empty()) {
            return KvaUsageError("verify", "unexpected argument " + arg);
        }
        archive_path = arg;
    }
    if (archive_path.empty()) {
        return KvaUsageError("verify", "ARCHIVE is needed");
    }

    // For messages only; the reader is opened with the path as it was given.
    const std::string shown = kva::ShowText(archive_path);
    kva::ArchiveReader reader;
    std::string error;
    if (!reader.Open(archive_path, key.KeyString(), error)) {
        fprintf(stderr, "kva verify: %s\n", error.c_str());
        return KvaFailed;
    }
    size_t files = 0, folders = 0, faulty = 0;
    // The contents are expanded and checked, then dropped piece by piece.
    const auto drop = [](std::span<const uint8_t>) { return true; };
    const uint32_t code_page = kva::NameCodePage(reader.archive());
    kva::ExtractedNames names(code_page);
    // Names the archive and the entry in each message. One file can be reported twice, once for
    // its name and once for its contents.
    const auto report = [&](const kva::VisitedEntry& entry, const std::string& problem) {
        fprintf(stderr, "kva verify: %s: \"%s\": %s\n", shown.c_str(),
                kva::ShowArchivePath(entry.path, code_page).c_str(), problem.c_str());
    };
    Progress progress("kva verify", reader.FileBytes(), quiet);
    const bool walked = reader.Walk(
        [&](const kva::VisitedEntry& entry) {
            std::string name, problem, damage;
            const bool named = names.Enter(entry, name, problem);
            if (!named) report(entry, problem);
            if (entry.record.IsDirectory()) {
                ++folders;
                // A folder has no contents to read, so only its name can make it faulty.
                faulty += named ? 0 : 1;
                return true;
            }
            ++files;
            // Read even when the name was refused, so that damage in the contents is reported as
            // well.
            const bool read = reader.ReadContents(entry.record, drop, damage);
            if (!read) report(entry, damage);
            // Adds at most 1 per file, even when name and contents both fail, so faulty cannot
            // exceed files + folders.
            faulty += named && read ? 0 : 1;
            progress.Advance(entry.record.data_size);
            // True even after a fault, so that one damaged entry does not end the check of the
            // others.
            return true;
        },
        [&](const kva::VisitedEntry&) {
            names.Leave();
            return true;
        },
        error);
    if (!walked) {
        fprintf(stderr, "kva verify: %s: %s\n", shown.c_str(), error.c_str());
        return KvaFailed;
    }
    if (faulty != 0) {
        // With 3 files and 1 folder of which one file is damaged, this reads "1 of 4 entries".
        fprintf(stderr, "kva verify: %s: %zu of %zu entries damaged or not extractable\n", shown.c_str(), faulty,
                files + folders);
        return KvaFailed;
    }
    printf("%s: %zu files in %zu folders, all sound\n", shown.c_str(), files, folders);
    return KvaOk;
}

// Constructing this object adds the command to the list main searches; nothing else calls
// RunVerify.
const KvaRegistrar registrar({"verify", "check that every entry of an archive reads back", RunVerify});

}  // namespace
