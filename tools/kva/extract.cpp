// kva extract ARCHIVE DIR: writes the tree an archive stands for, with its
// times, refusing any name that would land outside DIR.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <span>
#include <string>
#include <vector>

#include "tools/kva/commands.h"
#include "tools/kva/progress.h"
#include "tools/kva/writer/archive_reader.h"
#include "tools/kva/writer/disk_tree.h"
#include "tools/kva/writer/extracted_names.h"
#include "tools/kva/writer/name_encoding.h"
#include "tools/kva/writer/replacing_file.h"
#include "tools/kva/key_option.h"

namespace {

const char* const Usage =
    "usage: kva extract ARCHIVE DIR [--key-string S | --no-key] [--quiet]\n"
    "Writes every file and folder of ARCHIVE under DIR (made if missing) with\n"
    "its last-write time. Names are turned from the archive's code page into\n"
    "UTF-8; names that are not text of that code page, that would land outside\n"
    "DIR (\"..\", \".\", empty names, names holding a separator), that are longer\n"
    "than 255 bytes, or that an earlier entry of the same folder has are refused\n"
    "(`kva verify` names them all). Each file is written under a new name and\n"
    "renamed into place, so what stood at its name is replaced, never written\n"
    "through. Creation times cannot be set on Linux and are left to the system.\n"
    "Progress is shown on a terminal once extracting takes a while, unless --quiet.\n";

// The folders from DIR down to the one being written, each reached from the
// one above by name and never through a symbolic link, so nothing already
// under DIR can redirect a write elsewhere. Only the deepest few are kept
// open, so a tree of any depth extracts within the limit on open files; a
// folder closed on the way down is opened again, from the nearest one still
// open, on the way back up.
class FolderChain {
public:
    explicit FolderChain(int root) { levels_.push_back({std::string(), root}); }
    FolderChain(const FolderChain&) = delete;
    FolderChain& operator=(const FolderChain&) = delete;
    ~FolderChain() {
        for (size_t i = 1; i < levels_.size(); ++i)
            if (levels_[i].fd >= 0) close(levels_[i].fd);
    }

    // The deepest folder, opened again if need be; -1 with errno set.
    int Deepest() {
        size_t open = levels_.size() - 1;
        while (levels_[open].fd < 0) --open;  // DIR itself stays open
        for (size_t i = open + 1; i < levels_.size(); ++i) {
            levels_[i].fd = OpenBelow(levels_[i - 1].fd, levels_[i].name);
            if (levels_[i].fd < 0) return -1;
            KeepFew(i);
        }
        return levels_.back().fd;
    }

    // Goes down into `name`, a folder inside the deepest one; false with errno set.
    bool Enter(const std::string& name) {
        const int parent = Deepest();
        if (parent < 0) return false;
        const int fd = OpenBelow(parent, name);
        if (fd < 0) return false;
        levels_.push_back({name, fd});
        KeepFew(levels_.size() - 1);
        return true;
    }

    // Goes back up out of the deepest folder.
    void Leave() {
        if (levels_.back().fd >= 0) close(levels_.back().fd);
        levels_.pop_back();
    }

private:
    // Open below DIR: the folders from the deepest up, at most this many.
    static constexpr size_t KeptOpen = 16;

    struct Level {
        std::string name;
        int fd;  // -1 while closed
    };

    static int OpenBelow(int parent, const std::string& name) {
        return openat(parent, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    }

    // Level `opened` was just opened: the one KeptOpen above it closes.
    void KeepFew(size_t opened) {
        if (opened <= KeptOpen) return;
        Level& above = levels_[opened - KeptOpen];
        if (above.fd >= 0) close(above.fd);
        above.fd = -1;
    }

    std::vector<Level> levels_;
};

class Extractor {
public:
    Extractor(const kva::ArchiveReader& reader, int root)
        : reader_(reader), code_page_(kva::NameCodePage(reader.archive())), names_(code_page_), folders_(root) {}

    bool Enter(const kva::VisitedEntry& entry) {
        // Named only on failure, since building the shown path costs its
        // length; errno is kept for the message that follows.
        const auto where = [&] {
            const int code = errno;
            std::string shown = kva::ShowArchivePath(entry.path, code_page_);
            errno = code;
            return shown;
        };
        std::string name, problem;
        if (!names_.Enter(entry, name, problem)) return Fail(where(), problem);
        const int parent = folders_.Deepest();
        if (parent < 0) return Fail(where(), strerror(errno));
        if (entry.record.IsDirectory()) {
            if (mkdirat(parent, name.c_str(), 0777) != 0 && errno != EEXIST) return Fail(where(), strerror(errno));
            if (!folders_.Enter(name)) return Fail(where(), strerror(errno));
            return true;
        }
        // A new file renamed over the name: what stood there (a hard link to
        // a file elsewhere, say) is replaced, never written through, and an
        // interrupted extract leaves no half-written file under the name.
        kva::ReplacingFile file(parent, name);
        if (!file.Create()) return Fail(where(), strerror(errno));
        int write_error = 0;
        std::string damage;
        const auto write_piece = [&](std::span<const uint8_t> piece) {
            while (!piece.empty()) {
                const ssize_t wrote = write(file.fd(), piece.data(), piece.size());
                if (wrote < 0 && errno == EINTR) continue;
                if (wrote < 0) {
                    write_error = errno;
                    return false;
                }
                piece = piece.subspan(static_cast<size_t>(wrote));
            }
            return true;
        };
        if (!reader_.ReadContents(entry.record, write_piece, damage))
            return Fail(where(), write_error != 0 ? strerror(write_error) : damage);
        if (!SetTimes(file.fd(), entry.record.written) || !file.Commit()) return Fail(where(), strerror(errno));
        return true;
    }

    // A folder's time is set once everything inside it has been written.
    bool Leave(const kva::VisitedEntry& entry) {
        const int folder = folders_.Deepest();
        const bool timed = folder >= 0 && SetTimes(folder, entry.record.written);
        const int error = errno;
        folders_.Leave();
        names_.Leave();
        return timed || Fail(kva::ShowArchivePath(entry.path, code_page_), strerror(error));
    }

    const std::string& error() const { return error_; }

private:
    static bool SetTimes(int fd, uint64_t written) {
        const timespec when = kva::UnixTime(written);
        const timespec times[2] = {when, when};
        return futimens(fd, times) == 0;
    }

    bool Fail(const std::string& where, const std::string& why) {
        error_ = "\"" + where + "\": " + why;
        return false;
    }

    const kva::ArchiveReader& reader_;
    const uint32_t code_page_;
    kva::ExtractedNames names_;
    FolderChain folders_;
    std::string error_;
};

int RunExtract(int argc, char** argv) {
    KeyOption key;
    std::vector<std::string> operands;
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
            if (key_error.empty()) continue;
            return KvaUsageError("extract", key_error);
        }
        if (!arg.empty() && arg[0] == '-') {
            return KvaUsageError("extract", "unknown option " + arg);
        }
        operands.push_back(arg);
    }
    if (operands.size() != 2) {
        return KvaUsageError("extract", "ARCHIVE and DIR are needed");
    }
    const std::string& archive_path = operands[0];
    const std::string& folder = operands[1];

    kva::ArchiveReader reader;
    std::string error;
    if (!reader.Open(archive_path, key.KeyString(), error)) {
        fprintf(stderr, "kva extract: %s\n", error.c_str());
        return KvaFailed;
    }
    if (mkdir(folder.c_str(), 0777) != 0 && errno != EEXIST) {
        const char* why = strerror(errno);
        fprintf(stderr, "kva extract: cannot make \"%s\": %s\n", kva::ShowText(folder).c_str(), why);
        return KvaFailed;
    }
    const int root = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (root < 0) {
        const char* why = strerror(errno);
        fprintf(stderr, "kva extract: cannot open \"%s\": %s\n", kva::ShowText(folder).c_str(), why);
        return KvaFailed;
    }
    kva::RemoveUnfinishedFilesOnSignals();
    Extractor extractor(reader, root);
    Progress progress("kva extract", reader.FileBytes(), quiet);
    const bool ok = reader.Walk([&](const kva::VisitedEntry& e) {
                                    const bool entered = extractor.Enter(e);
                                    if (!e.record.IsDirectory()) progress.Advance(e.record.data_size);
                                    return entered;
                                },
                                [&](const kva::VisitedEntry& e) { return extractor.Leave(e); }, error);
    close(root);
    if (!ok) {
        fprintf(stderr, "kva extract: %s: %s\n", kva::ShowText(archive_path).c_str(),
                extractor.error().empty() ? error.c_str() : extractor.error().c_str());
        return KvaFailed;
    }
    return KvaOk;
}

const KvaRegistrar registrar({"extract", "write an archive's tree into a folder", RunExtract});

}  // namespace
