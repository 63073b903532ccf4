// kva cat [ARCHIVE] PATH: a file inside an archive, or a media path read
// exactly as the game reads it.
#include <cstdio>
#include <span>
#include <string>
#include <vector>

#include "archive/archive.h"
#include "archive/file_ops.h"
#include "tools/kva/commands.h"
#include "tools/kva/key_option.h"
#include "tools/kva/writer/archive_reader.h"
#include "tools/kva/writer/name_encoding.h"

namespace {

// Writes one file's bytes to standard output by one of two routes, chosen by the number of
// operands. With two, CatFromArchive opens the archive, finds the record and streams its contents;
// with one, CatAsTheGameReads goes through the archive layer's file operations. Both convert the
// path to a code page for the lookup, send the bytes through WriteOut and flush before returning
// success. The archive layer is set up by process-wide calls, so it is started before them and
// stopped on each return after that.
const char* const Usage =
    "usage: kva cat [ARCHIVE] PATH [--key-string S | --no-key] [--extension EXT]\n"
    "Writes a file's bytes to standard output.\n"
    "With ARCHIVE: the file PATH inside ARCHIVE, such as 'image/logo.png'.\n"
    "Without: PATH is opened from the current directory through the\n"
    "archive-aware file operations, as the game opens a media path. When an\n"
    "archive stands for a folder of the path (media.K-VA beside media for\n"
    "'media/image/logo.png'), the file comes from that archive and the loose\n"
    "file is not tried; otherwise the loose file is read.\n"
    "PATH is taken in UTF-8, with '/' or '\\' between the names, and looked up\n"
    "by its bytes in the archive's code page (without ARCHIVE, code page 932,\n"
    "the game's own); a path the code page cannot hold is refused.\n"
    "  --key-string S  key string for archives (default: the build's)\n"
    "  --no-key        archives were written without a key string\n"
    "  --extension EXT archive extension (default K-VA)\n";

int BadUsage(const std::string& message) { return KvaUsageError("cat", message); }

// Zero bytes count as written without calling fwrite, since an empty piece may carry a null
// pointer. A short count from fwrite means failure.
bool WriteOut(const void* data, size_t size) { return size == 0 || fwrite(data, 1, size, stdout) == size; }

int CatFromArchive(const std::string& archive_path, const std::string& path, const KeyOption& key) {
    // PATH is shown as given, its backslashes being separators.
    const std::string archive_shown = kva::ShowText(archive_path), path_shown = kva::ShowGamePath(path);
    kva::ArchiveReader reader;
    std::string error;
    if (!reader.Open(archive_path, key.KeyString(), error)) {
        fprintf(stderr, "kva cat: %s\n", error.c_str());
        return KvaFailed;
    }
    std::string inner;
    FileRecord record{};
    // The code page is the archive's own, so this can only follow a successful Open. A path that
    // cannot be converted has no bytes to look up and is refused here.
    if (!kva::ToCodePage(path, kva::NameCodePage(reader.archive()), inner, error)) {
        fprintf(stderr, "kva cat: %s: \"%s\": %s\n", archive_shown.c_str(), path_shown.c_str(), error.c_str());
        return KvaFailed;
    }
    if (!FindFileRecord(reader.archive(), inner.c_str(), record)) {
        fprintf(stderr, "kva cat: %s: no file \"%s\" inside\n", archive_shown.c_str(), path_shown.c_str());
        return KvaFailed;
    }
    const auto write_out = [](std::span<const uint8_t> piece) { return WriteOut(piece.data(), piece.size()); };
    std::string damage;
    // False has two causes: the contents are damaged, or write_out returned false to stop the
    // reading. Pieces are written as they arrive, so some output may precede a damage message.
    const bool read = reader.ReadContents(record, write_out, damage);
    if (!read && !damage.empty()) {
        fprintf(stderr, "kva cat: %s: \"%s\": %s\n", archive_shown.c_str(), path_shown.c_str(), damage.c_str());
        return KvaFailed;
    }
    // Without damage named, the reading stopped because a write failed.
    if (!read || fflush(stdout) != 0) {
        fprintf(stderr, "kva cat: cannot write \"%s\" to standard output\n", path_shown.c_str());
        return KvaFailed;
    }
    return KvaOk;
}

// The game names its media in code page 932. A loose file on disk carries a
// UTF-8 name, so where the code-page path finds nothing the path as given is
// tried too.
int CatAsTheGameReads(const std::string& path, const std::string& extension, const KeyOption& key) {
    const std::string shown = kva::ShowGamePath(path);
    std::string game_path, problem;
    if (!kva::ToCodePage(path, archive_format::CodePageShiftJis, game_path, problem)) {
        fprintf(stderr, "kva cat: \"%s\": %s\n", shown.c_str(), problem.c_str());
        return KvaFailed;
    }
    StartArchiveLayer();
    // The open call takes neither an extension nor a key, so these settings must be in place
    // before it.
    SetArchiveUse(1);
    SetArchiveExtension(extension.c_str());
    SetArchiveKeyString(key.KeyString());
    const FileOps& ops = CurrentFileOps();
    FileHandle handle = ops.open(game_path.c_str(), 0, 0, 0);
    // Handle 0 means nothing was opened. When both spellings have the same bytes, a second open
    // would only repeat the first, so it is skipped.
    if (handle == 0 && game_path != path) handle = ops.open(path.c_str(), 0, 0, 0);
    if (handle == 0) {
        fprintf(stderr, "kva cat: cannot open \"%s\"\n", shown.c_str());
        StopArchiveLayer();
        return KvaFailed;
    }
    std::vector<char> buffer(1 << 16);
    int status = KvaOk;
    // The count read comes back, and 0 or a negative value ends the loop. With full reads, a
    // 150,000-byte file arrives as 65,536, 65,536 and 18,928 bytes.
    for (int got; (got = ops.read(buffer.data(), 1, buffer.size(), handle)) > 0;) {
        if (!WriteOut(buffer.data(), static_cast<size_t>(got))) {
            fprintf(stderr, "kva cat: cannot write \"%s\" to standard output\n", shown.c_str());
            status = KvaFailed;
            break;
        }
    }
    // A read that stopped short of the end failed (a folder, an I/O error).
    if (status == KvaOk && ops.eof(handle) != -1) {
        // The eof call gives -1 at the end of the file, so any other value means the loop ended
        // early. After a failed write this test is skipped, as that error has already been
        // reported.
        fprintf(stderr, "kva cat: cannot read \"%s\"\n", shown.c_str());
        status = KvaFailed;
    }
    ops.close(handle);
    StopArchiveLayer();
    if (fflush(stdout) != 0) status = KvaFailed;
    return status;
}

int RunCat(int argc, char** argv) {
    KeyOption key;
    std::string extension = "K-VA";
    std::vector<std::string> operands;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        std::string error;
        if (arg == "--help" || arg == "-h") {
            fputs(Usage, stdout);
            return KvaOk;
        }
        // Key options are tried first, or the unknown-option branch would reject them. True with
        // an error set means the option was recognised but wrongly used.
        if (key.Take(argc, argv, i, error)) {
            if (!error.empty()) return BadUsage(error);
        } else if (arg == "--extension") {
            if (i + 1 >= argc) return BadUsage("--extension needs a value");
            extension = argv[++i];
        } else if (arg.size() > 1 && arg[0] == '-') {
            return BadUsage("unknown option " + arg);
        } else {
            // A lone "-" and an empty argument also count as operands.
            operands.push_back(arg);
        }
    }
    if (operands.empty()) return BadUsage("PATH is missing");
    if (operands.size() > 2) return BadUsage("ARCHIVE and one PATH at most");
    return operands.size() == 2 ? CatFromArchive(operands[0], operands[1], key)
                                : CatAsTheGameReads(operands[0], extension, key);
}

const KvaRegistrar registrar({"cat", "write a file inside an archive, or a media path as the game reads it", RunCat});

}  // namespace
