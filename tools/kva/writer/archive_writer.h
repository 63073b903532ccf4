// Writes a whole archive from a tree: header, contents (compressed where that
// makes them smaller), name, file and directory tables, everything scrambled
// with the key. Contents are streamed out file by file, so a tree read from
// disk is never held in memory whole.
#pragma once
#include <cstdint>
#include <functional>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

#include "archive/archive_key.h"
#include "tools/kva/writer/lz_compress.h"

namespace kva {

// A file or folder to be packed. Names are the file system's bytes.
struct PackEntry {
    std::string name;
    bool is_directory = false;
    uint64_t created = 0;  // Windows file times (100 ns since 1601-01-01 UTC)
    uint64_t written = 0;
    std::vector<uint8_t> contents;    // files held in memory
    std::string source;               // or a file on disk, read when its turn comes
    uint64_t size = 0;                // the size expected at `source`
    std::vector<PackEntry> children;  // folders
};

struct PackOptions {
    uint16_t version = 4;
    uint32_t code_page = 932;  // written in version 4 only
    bool store_only = false;   // never compress
    int level = DefaultLevel;
    int threads = 1;  // files compressed at once; the bytes do not depend on it
    ArchiveKey key = DeriveKey(TESSEL_ARCHIVE_KEY_STRING);
    // Now and then: the contents' bytes done and their total.
    std::function<void(uint64_t done, uint64_t total)> progress;
};

// Where an archive's bytes go: appended in order, then the header written
// again over the first bytes once the tables' place is known.
class ArchiveSink {
public:
    virtual ~ArchiveSink() = default;
    virtual void Append(std::span<const uint8_t> bytes) = 0;
    virtual void Overwrite(uint64_t offset, std::span<const uint8_t> bytes) = 0;
    // Reads back bytes appended before; false where the sink cannot.
    virtual bool ReadBack(uint64_t offset, std::span<uint8_t> bytes) = 0;
};

// A tree the archive cannot hold: a name its code page cannot write, names a
// lookup could not tell apart, or sizes beyond 32 bits.
struct PackError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// Writes the archive standing for `root`'s children into `sink`. Entries are
// laid out sorted by their name bytes, so the same tree always gives the same
// bytes. Files whose stored bytes are the same share one copy of them.
// Throws PackError (and whatever the sink throws).
void WriteArchive(const PackEntry& root, const PackOptions& options, ArchiveSink& sink);

// The same archive as one image in memory.
std::vector<uint8_t> BuildArchive(const PackEntry& root, const PackOptions& options);

}  // namespace kva
