/*
 * Opens an archive, walks its entries and hands out their contents piece by piece. Open sets up
 * fd_ or whole_ first, because the mount already reads through ReadAt; the other methods then work
 * from the tables the mount leaves in archive_. ReadAt is the one way to the stored bytes after
 * opening, and it sets errno to 0 when the file is too short, which ReadContents turns into a
 * message of its own. Bytes are unscrambled by their offset in the file, so they can be read in
 * pieces of any length.
 */
#include "tools/kva/writer/archive_reader.h"
#include "tools/kva/writer/name_encoding.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <new>
#include <stdexcept>

#include "archive/expand_block.h"

namespace kva {

namespace {

// Stored bytes read at a time, both for entries stored as they are and for
// the tokens of compressed blocks.
constexpr size_t ReadPiece = size_t{1} << 20;

// The rest of a stream that cannot be read at an offset (a pipe).
bool ReadStream(int fd, std::vector<uint8_t>& bytes, int& error) {
    uint8_t buffer[1 << 16];
    for (;;) {
        const ssize_t got = read(fd, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) {
            error = errno;
            return false;
        }
        if (got == 0) return true;
        // Running out of memory becomes an error code here, so Open reports it like a failed read
        // instead of letting the exception through.
        try {
            bytes.insert(bytes.end(), buffer, buffer + got);
        } catch (const std::bad_alloc&) {
            error = ENOMEM;
            return false;
        }
    }
}

}  // namespace

ArchiveReader::~ArchiveReader() {
    if (archive_.mounted) UnmountArchive(archive_);
    if (fd_ >= 0) close(fd_);
}

bool ArchiveReader::Open(const std::string& path, const char* key_string, std::string& error) {
    auto fail = [&](int code) {
        error = "cannot read \"" + ShowText(path) + "\": " + strerror(code);
        return false;
    };
    path_ = path;
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return fail(errno);
    struct stat info {};
    if (fstat(fd, &info) != 0 || S_ISDIR(info.st_mode)) {
        // The code is taken before close, which may change errno. After a failed fstat the zeroed
        // info is no directory, so errno is the one chosen.
        const int code = S_ISDIR(info.st_mode) ? EISDIR : errno;
        close(fd);
        return fail(code);
    }
    if (S_ISREG(info.st_mode)) {
        // From here the destructor closes the descriptor, so a failed mount below needs no close
        // of its own. For other kinds of file fd_ stays -1, which sends ReadAt to whole_.
        fd_ = fd;
        file_size_ = static_cast<uint64_t>(info.st_size);
    } else {
        int code = 0;
        const bool read = ReadStream(fd, whole_, code);
        close(fd);
        if (!read) return fail(code);
        file_size_ = whole_.size();
    }
    const ArchiveBytesAt read_at = [this](uint64_t offset, void* buffer, size_t length) {
        return ReadAt(offset, buffer, length);
    };
    if (MountArchiveFrom(archive_, file_size_, read_at, key_string) != 0) {
        error = "\"" + ShowText(path) + "\" is not an archive this key opens, or its tables are damaged";
        return false;
    }
    return true;
}

bool ArchiveReader::ReadAt(uint64_t offset, void* buffer, size_t length) const {
    // Subtracting after the first test avoids a sum that could wrap: in a file of 100 bytes, 20
    // bytes at offset 90 are refused because only 10 are left.
    if (offset > file_size_ || length > file_size_ - offset) {
        errno = 0;
        return false;
    }
    if (fd_ < 0) {
        // An empty vector may give a null pointer, which memcpy must not get even for a length of
        // 0.
        if (length != 0) memcpy(buffer, whole_.data() + offset, length);
        return true;
    }
    auto* into = static_cast<uint8_t*>(buffer);
    size_t done = 0;
    while (done < length) {
        // pread may give fewer bytes than asked for, hence the loop. It leaves the descriptor's
        // own position alone, so reads need no order among them.
        const ssize_t got = pread(fd_, into + done, length - done, static_cast<off_t>(offset + done));
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) {
            if (got == 0) errno = 0;  // the file has become shorter
            return false;
        }
        done += static_cast<size_t>(got);
    }
    return true;
}

bool ArchiveReader::Walk(const std::function<bool(const VisitedEntry&)>& enter,
                         const std::function<bool(const VisitedEntry&)>& leave, std::string& error) const {
    // The mount made sure the folders form a tree. One path is shared by all
    // entries and the folders open are kept on a stack of their own, so a
    // deep chain of folders costs neither a copy of its path per entry nor
    // the call stack.
    struct Level {
        DirectoryCursor directory;
        uint32_t next;
        FileRecord record;  // the folder's own, for `leave`
    };
    // A folder "a" holding a file "b" gives enter(a), enter(a, b), leave(a). The root starts the
    // stack with an empty record that no visitor sees.
    std::vector<Level> levels{{RootDirectory, 0, {}}};
    std::vector<std::string> path;
    error.clear();
    while (!levels.empty()) {
        Level& level = levels.back();
        if (level.next == DirectoryRecordCount(archive_, level.directory)) {
            // Copied out because pop_back destroys the level that holds it.
            const FileRecord record = level.record;
            levels.pop_back();
            if (levels.empty()) break;  // the root has no entry of its own
            // The folder's name is still last in the path while `leave` runs and is dropped only
            // afterwards.
            if (!leave(VisitedEntry{path, record})) return false;
            path.pop_back();
            continue;
        }
        const FileRecord record =
            ReadFileRecord(archive_, RecordAt(archive_, DirectoryFirstRecord(archive_, level.directory), level.next++));
        path.emplace_back(WrittenNameOf(archive_, record));
        if (!enter(VisitedEntry{path, record})) return false;
        if (record.IsDirectory()) {
            // A folder's data_offset is the place of its directory record. The push may move the
            // levels in memory, so `level` must not be used after it; its `next` has already moved
            // on to the following sibling.
            levels.push_back({record.data_offset, 0, record});
        } else {
            path.pop_back();
        }
    }
    return true;
}

uint64_t ArchiveReader::FileBytes() const {
    // data_size is the size once expanded, and files that share stored bytes count in full each
    // time, so the total can exceed the size of the archive.
    uint64_t total = 0;
    std::string ignored;
    const bool walked = Walk(
        [&](const VisitedEntry& entry) {
            if (!entry.record.IsDirectory()) total += entry.record.data_size;
            return true;
        },
        [](const VisitedEntry&) { return true; }, ignored);
    return walked ? total : 0;
}

bool ArchiveReader::ReadContents(const FileRecord& record, const ContentsSink& write, std::string& damage) const {
    const uint64_t start = uint64_t{archive_.data_start} + record.data_offset;
    const uint64_t stored = record.IsPacked() ? record.packed_size : record.data_size;
    // Every size is held to what the file can hold before anything is
    // allocated for it.
    if (start > file_size_ || stored > file_size_ - start) {
        damage = "its data lies past the end of the archive";
        return false;
    }
    int read_error = 0;
    const auto unreadable = [&] {
        damage = read_error == 0 ? "the archive file has become shorter"
                                 : std::string("cannot read it: ") + strerror(read_error);
        return false;
    };
    // Reads and unscrambles stored bytes at `offset`.
    const auto read_stored = [&](uint64_t offset, uint8_t* into, size_t length) {
        if (!ReadAt(offset, into, length)) {
            // Kept at once, before another call can change errno; 0 stands for a file that ended
            // too early.
            read_error = errno;
            return false;
        }
        ApplyKey(into, length, offset, archive_.key);
        return true;
    };
    bool write_failed = false;
    const auto hand_on = [&](const uint8_t* bytes, size_t length) {
        if (write({bytes, length})) return true;
        write_failed = true;
        return false;
    };

    if (!record.IsPacked()) {
        std::vector<uint8_t> piece(static_cast<size_t>(std::min<uint64_t>(stored, ReadPiece)));
        // A file of 2621440 bytes goes out as two pieces of 1048576 and one of 524288. An empty
        // file succeeds without a call to `write`.
        for (uint64_t done = 0; done < stored;) {
            const size_t length = static_cast<size_t>(std::min<uint64_t>(ReadPiece, stored - done));
            if (!read_stored(start + done, piece.data(), length)) return unreadable();
            if (!hand_on(piece.data(), length)) {
                // Empty damage is how the caller tells a refusal by `write` from a fault in the
                // archive.
                damage.clear();
                return false;
            }
            done += length;
        }
        return true;
    }

    uint8_t head_bytes[archive_format::BlockHeadSize];
    BlockHead head{};
    // Without this a tiny packed_size would let the head be read from bytes beyond the entry's
    // own.
    if (stored < sizeof head_bytes) {
        damage = "its compressed block's head disagrees with its record";
        return false;
    }
    if (!read_stored(start, head_bytes, sizeof head_bytes)) return unreadable();
    if (!ReadBlockHead(head_bytes, sizeof head_bytes, head) || head.block_size != record.packed_size ||
        head.expanded_size != record.data_size) {
        damage = "its compressed block's head disagrees with its record";
        return false;
    }
    // No token expands to more than 8195 bytes out of 4, so a larger size
    // claims more than the block could hold.
    if (head.expanded_size / 2049 > head.block_size) {
        // Dividing keeps the test clear of overflow: for a block of 100 bytes, 206948 / 2049 is
        // 100 and passes, while 206949 gives 101 and is refused.
        damage = "its compressed block claims an impossible size";
        return false;
    }
    uint64_t next_token = start + archive_format::BlockHeadSize;
    PieceExpanderIo io;
    io.read_tokens = [&](uint8_t* into, size_t length) {
        // The expander names no offset, so next_token carries the place from one call to the next
        // and moves on only after a full read.
        if (!read_stored(next_token, into, length)) return false;
        next_token += length;
        return true;
    };
    io.write_output = hand_on;
    switch (ExpandBlockInPieces(head, io, ReadPiece)) {
    case PieceExpansion::Expanded: return true;
    case PieceExpansion::Damaged: damage = "its compressed block is damaged"; return false;
    // read_error was set by the read_stored call that failed inside read_tokens, so the message
    // can give its cause.
    case PieceExpansion::ReadFailed: return unreadable();
    case PieceExpansion::WriteFailed: damage.clear(); return false;
    }
    return false;
}

bool ArchiveReader::Contents(const FileRecord& record, std::vector<uint8_t>& out, std::string& damage) const {
    // After a failure `out` keeps the pieces that came before it. This sink takes every piece, so
    // a false result comes with damage filled in.
    out.clear();
    return ReadContents(
        record,
        [&](std::span<const uint8_t> piece) {
            out.insert(out.end(), piece.begin(), piece.end());
            return true;
        },
        damage);
}

const std::vector<uint8_t>& ArchiveReader::image() const {
    if (image_.size() != file_size_) {
        image_.resize(file_size_);
        if (!ReadAt(0, image_.data(), image_.size())) throw std::runtime_error("cannot read \"" + ShowText(path_) + "\"");
        // One pass from offset 0 gives the same bytes as unscrambling piece by piece, so offsets
        // into the image are offsets in the file.
        ApplyKey(image_.data(), image_.size(), 0, archive_.key);
    }
    return image_;
}

std::string JoinArchivePath(const std::vector<std::string>& path) {
    std::string joined;
    for (const std::string& name : path) {
        // The separator waits until something is there: "a" and "b" give a\b, and an empty path
        // gives an empty string.
        if (!joined.empty()) joined += '\\';
        joined += name;
    }
    return joined;
}

}  // namespace kva
