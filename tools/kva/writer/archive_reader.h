// Reading a whole archive for the tools that take one apart (extract,
// verify): the file is loaded, mounted from memory through the archive layer,
// and every entry is visited with its path and its expanded contents.
#pragma once
#include <cstdint>
#include <functional>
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

    // Loads and mounts `path`; `key_string` nullptr means no key string. False
    // with `error` set when the file cannot be read or is not an archive.
    bool Open(const std::string& path, const char* key_string, std::string& error);

    // Visits every entry, each folder before what it holds; `leave` runs after
    // a folder's contents. False when a visitor returned false.
    bool Walk(const std::function<bool(const VisitedEntry&)>& enter,
              const std::function<bool(const VisitedEntry&)>& leave, std::string& error) const;

    // The sizes of every file, added up (0 when the tables cannot be walked).
    uint64_t FileBytes() const;

    // A file's contents as delivered, or false with what is damaged.
    bool Contents(const FileRecord& record, std::vector<uint8_t>& out, std::string& damage) const;

    const Archive& archive() const { return archive_; }
    // The whole file, unscrambled while mounted.
    const std::vector<uint8_t>& image() const { return image_; }

private:
    std::vector<uint8_t> image_;
    Archive archive_;
};

// A path inside an archive as the game writes it: names joined by '\'.
std::string JoinArchivePath(const std::vector<std::string>& path);

}  // namespace kva
