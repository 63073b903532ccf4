// Reading an archive for the tools that take one apart (list, extract,
// verify, cat): the header and tables are read and mounted through the
// archive layer, and each entry's stored bytes are read from the file only
// when that entry is read, in pieces, so no archive is ever held whole.
#pragma once
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <vector>

#include "archive/archive.h"

namespace kva {

// Valid during the visit only: the path is the walk's own.
struct VisitedEntry {
    const std::vector<std::string>& path;  // names as written, from the root down
    FileRecord record;
};

class ArchiveReader {
public:
    ArchiveReader() = default;
    ArchiveReader(const ArchiveReader&) = delete;
    ArchiveReader& operator=(const ArchiveReader&) = delete;
    ~ArchiveReader();

    // Opens and mounts `path`; `key_string` nullptr means no key string. False
    // with `error` set when the file cannot be read or is not an archive. A
    // file that cannot be read at any offset (a pipe) is read whole.
    bool Open(const std::string& path, const char* key_string, std::string& error);

    // Visits every entry, each folder before what it holds; `leave` runs after
    // a folder's contents. False when a visitor returned false.
    bool Walk(const std::function<bool(const VisitedEntry&)>& enter,
              const std::function<bool(const VisitedEntry&)>& leave, std::string& error) const;

    // The sizes of every file, added up (0 when the tables cannot be walked).
    uint64_t FileBytes() const;

    // Hands a file's contents as delivered to `write`, piece by piece. Memory
    // stays within a few tens of MB whatever the entry's size. False with
    // `damage` saying what is damaged (output before the damage has been
    // handed on by then), or with `damage` empty when `write` gave false.
    using ContentsSink = std::function<bool(std::span<const uint8_t> piece)>;
    bool ReadContents(const FileRecord& record, const ContentsSink& write, std::string& damage) const;

    // A file's contents whole, or false with what is damaged.
    bool Contents(const FileRecord& record, std::vector<uint8_t>& out, std::string& damage) const;

    const Archive& archive() const { return archive_; }
    // The whole file, unscrambled, read on first use: for benchmarks that
    // time expansion from memory. Throws std::runtime_error when unreadable.
    const std::vector<uint8_t>& image() const;

private:
    // The stored bytes at a file offset; false when they cannot all be read.
    bool ReadAt(uint64_t offset, void* buffer, size_t length) const;

    std::string path_;
    int fd_ = -1;
    uint64_t file_size_ = 0;
    std::vector<uint8_t> whole_;  // the stored file, for one that cannot be read at an offset
    Archive archive_;
    mutable std::vector<uint8_t> image_;
};

// A path inside an archive as the game writes it: names joined by '\'.
std::string JoinArchivePath(const std::vector<std::string>& path);

}  // namespace kva
