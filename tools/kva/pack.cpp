// kva pack DIR ARCHIVE: an archive standing for a folder.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "tools/kva/commands.h"
#include "tools/kva/key_option.h"
#include "tools/kva/progress.h"
#include "tools/kva/writer/archive_writer.h"
#include "tools/kva/writer/contents_packer.h"
#include "tools/kva/writer/disk_tree.h"
#include "tools/kva/writer/name_encoding.h"
#include "tools/kva/writer/replacing_file.h"

namespace {

// Packs a folder into an archive that appears under its final name only when complete. RunPack
// reads the options, opens an ArchiveFile, reads the folder into a tree, converts the names and
// lets WriteArchive send the bytes through the ArchiveSink methods. ArchiveFile must be opened
// before any of those methods is called, and Commit comes last. Failures travel as PackError to
// RunPack, which prints them; an ArchiveFile destroyed on the way releases its stream, its
// replacing file and its folder descriptor.
const char* const Usage =
    "usage: kva pack DIR ARCHIVE [--key-string S | --no-key] [--version 0..4]\n"
    "                [--code-page N] [--store] [--level 1..9] [--threads N]\n"
    "                [--no-outside-links] [--quiet]\n"
    "Writes ARCHIVE standing for the folder DIR: every file and folder with its\n"
    "name, folder attribute, creation and last-write times, and contents\n"
    "compressed where that makes them smaller, all scrambled with the key;\n"
    "files with the same contents are stored once.\n"
    "  --key-string S  scramble with the key of S (default: the build's key string)\n"
    "  --no-key        scramble with the key of no key string\n"
    "  --version N     archive version 0 to 4 (default 4; below 2 nothing is compressed)\n"
    "  --code-page N   code page the names are written in (default 932; version 4 only)\n"
    "  --store         store every file as it is\n"
    "  --level N       compression level 1 (fastest) to 9 (smallest, default)\n"
    "  --threads N     compress on N threads (default: one per core)\n"
    "  --no-outside-links  refuse a symbolic link that leads outside DIR\n"
    "  --quiet         show no progress (shown on a terminal once packing takes a while)\n"
    "Names are taken in UTF-8, the file system's encoding, and written in the\n"
    "archive's code page; a name the code page cannot hold, or would not give\n"
    "back unchanged, is refused, naming it. Below version 4, and in code pages\n"
    "other than 932, 936, 949 and 950, names must be plain ASCII.\n"
    "Symbolic links are followed: a link is packed as what it leads to, under\n"
    "its own name, also a file or folder outside DIR (a link to /etc/hostname\n"
    "packs the machine's name); --no-outside-links refuses such a link instead,\n"
    "naming it. A link leading back into its own folders is refused.\n"
    "The same tree always gives the same bytes. Where the file system records no\n"
    "creation time, the last-write time stands in for it.\n";

int BadUsage(const std::string& message) { return KvaUsageError("pack", message); }

// Succeeds only when the whole text is one decimal number from low to high, both included. For 1
// to 9, "9" passes, "10" is out of range, "9x" leaves end at the x, and "" leaves end at text.
// errno is cleared first because strtol sets it on overflow but does not reset it on success.
// value is written even on failure, so the result has to be checked before it is used.
bool ParseNumber(const char* text, long low, long high, long& value) {
    char* end = nullptr;
    errno = 0;
    value = strtol(text, &end, 10);
    return errno == 0 && end != text && *end == '\0' && value >= low && value <= high;
}

// The archive file being written: its bytes go to a new file of a unique
// name beside ARCHIVE (see ReplacingFile), renamed to ARCHIVE once complete,
// so a failed or interrupted pack leaves no half-written archive where the
// game would find it, and nothing planted beside ARCHIVE is written through.
class ArchiveFile : public kva::ArchiveSink {
public:
    explicit ArchiveFile(std::string path) : path_(std::move(path)) {}
    ~ArchiveFile() override {
        // The stream is already null after Commit. replacing_ was given folder_, so it is dropped
        // by hand before that descriptor closes; left to the member destructors, it would go only
        // afterwards.
        if (file_ != nullptr) fclose(file_);
        replacing_.reset();
        if (folder_ >= 0) close(folder_);
    }

    // Made before any work, so a path that cannot be written fails at once.
    void Open() {
        const size_t slash = path_.rfind('/');
        // "out/a.kva" splits into "out" and "a.kva", "/a.kva" into "/" and "a.kva", and a bare
        // "a.kva" gets "." as its folder.
        const std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : path_.substr(0, slash);
        const std::string name = slash == std::string::npos ? path_ : path_.substr(slash + 1);
        folder_ = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (folder_ < 0) Fail(errno);
        struct stat info {};
        // A path ending in a slash leaves an empty name. fstatat follows links here, so a link to
        // a folder is refused like the folder itself; a name that does not exist yet makes it
        // fail, which lets the path through.
        if (name.empty() || name == "." || name == ".." ||
            (fstatat(folder_, name.c_str(), &info, 0) == 0 && S_ISDIR(info.st_mode)))
            Fail(EISDIR);
        replacing_ = std::make_unique<kva::ReplacingFile>(folder_, name);
        if (!replacing_->Create()) Fail(errno);
        temporary_path_ = folder + "/" + replacing_->temporary_name();
        // Read as well as written: files stored alike are compared with the
        // bytes written before. A descriptor of its own, closed with the stream.
        const int fd = dup(replacing_->fd());
        file_ = fd < 0 ? nullptr : fdopen(fd, "w+b");
        if (file_ == nullptr) {
            // Saved first, because close may change errno. Without a stream nothing else owns fd,
            // so it is closed by hand.
            const int error = errno;
            if (fd >= 0) close(fd);
            Fail(error);
        }
        // setvbuf has to come before the first read or write on the stream. The 1 MiB buffer
        // gathers small appends into fewer system calls.
        setvbuf(file_, nullptr, _IOFBF, size_t{1} << 20);
    }

    void Append(std::span<const uint8_t> bytes) override {
        if (fwrite(bytes.data(), 1, bytes.size(), file_) != bytes.size()) Fail(errno);
    }

    void Overwrite(uint64_t offset, std::span<const uint8_t> bytes) override {
        // The stream stays just behind the replaced bytes afterwards, so a later Append continues
        // there and not at the end of the file.
        if (fflush(file_) != 0 || fseeko(file_, static_cast<off_t>(offset), SEEK_SET) != 0) Fail(errno);
        Append(bytes);
    }

    bool ReadBack(uint64_t offset, std::span<uint8_t> bytes) override {
        // pread sees the file and not the stream's buffer, so pending bytes must go out first. A
        // failed flush throws, while a failed read returns false.
        if (fflush(file_) != 0) Fail(errno);
        size_t done = 0;
        while (done < bytes.size()) {
            // One call may return less than asked: after 300 of 1000 bytes, the next asks for 700
            // at offset + 300. pread takes its own offset, so the position for the next Append
            // does not move.
            const ssize_t got = pread(fileno(file_), bytes.data() + done, bytes.size() - done,
                                      static_cast<off_t>(offset + done));
            if (got < 0 && errno == EINTR) continue;
            // Zero means the file ended before the span was full, which counts as a failure too.
            if (got <= 0) return false;
            done += static_cast<size_t>(got);
        }
        return true;
    }

    void Commit() {
        FILE* file = file_;
        // Cleared before the close, because fclose gives up the stream even when it fails and the
        // destructor must not close it again.
        file_ = nullptr;
        // fclose writes out the last buffered bytes, so it has to succeed before the new file
        // takes ARCHIVE's place; when it fails, the || skips replacing_->Commit().
        if (fclose(file) != 0 || !replacing_->Commit()) Fail(errno);
    }

    // Where the bytes are being written, so the folder read leaves it out.
    const std::string& temporary_path() const { return temporary_path_; }

private:
    [[noreturn]] void Fail(int error) const {
        throw kva::PackError("cannot write \"" + kva::ShowText(path_) + "\": " + strerror(error));
    }

    std::string path_;
    // Stays -1 until Open succeeds in opening the folder, which tells the destructor whether there
    // is anything to close.
    int folder_ = -1;
    std::unique_ptr<kva::ReplacingFile> replacing_;
    std::string temporary_path_;
    FILE* file_ = nullptr;
};

int RunPack(int argc, char** argv) {
    std::string folder, archive_path;
    kva::PackOptions options;
    options.threads = kva::AvailableCores();
    bool quiet = false;
    KeyOption key;
    bool code_page_chosen = false;
    kva::OutsideLinks outside_links = kva::OutsideLinks::Follow;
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
            // has_value is tested first, so i moves on only when a value follows. The other
            // options with a number work the same way.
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
        } else if (arg == "--threads") {
            if (!has_value || !ParseNumber(argv[++i], 1, 256, number)) return BadUsage("--threads takes 1 to 256");
            options.threads = static_cast<int>(number);
        } else if (arg == "--no-outside-links") {
            outside_links = kva::OutsideLinks::Refuse;
        } else if (arg == "--quiet") {
            quiet = true;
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
    // Waits until the loop is done, so --version may stand before or after --code-page.
    if (code_page_chosen && options.version < 4) return BadUsage("only version 4 records a code page");
    options.key = DeriveKey(key.KeyString());

    try {
        kva::RemoveUnfinishedFilesOnSignals();
        ArchiveFile archive(archive_path);
        archive.Open();
        // The total is 0 until WriteArchive reports one. On an exception, progress is destroyed
        // before the catch blocks print, so a drawn line is ended before the message.
        Progress progress("kva pack", 0, quiet);
        // Neither the archive being written nor the one it replaces is packed
        // into itself when it lies inside the folder.
        kva::PackEntry tree = kva::ReadTree(folder, {archive.temporary_path(), archive_path}, outside_links);
        kva::ConvertTreeNames(tree, folder, options.version, options.code_page);
        // The total is set first because Update may draw with it straight away.
        options.progress = [&](uint64_t done, uint64_t total) {
            progress.set_total(total);
            progress.Update(done);
        };
        kva::WriteArchive(tree, options, archive);
        // Ends the line before Commit, which can still throw and lead to a message.
        progress.Finish();
        archive.Commit();
    } catch (const kva::PackError& error) {
        fprintf(stderr, "kva pack: %s\n", error.what());
        return KvaFailed;
    } catch (const std::bad_alloc&) {
        // Handled here to name the folder; main's own handler knows only the command.
        fprintf(stderr, "kva pack: \"%s\" does not fit in memory\n", kva::ShowText(folder).c_str());
        return KvaFailed;
    }
    return KvaOk;
}

const KvaRegistrar registrar({"pack", "pack a folder into an archive", RunPack});

}  // namespace
