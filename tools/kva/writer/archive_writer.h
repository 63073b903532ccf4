// Builds a whole archive image from a tree held in memory: header, contents
// (compressed where that makes them smaller), name, file and directory tables,
// everything scrambled with the key.
#pragma once
#include <cstdint>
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
    std::vector<uint8_t> contents;    // files
    std::vector<PackEntry> children;  // folders
};

struct PackOptions {
    uint16_t version = 4;
    uint32_t code_page = 932;  // written in version 4 only
    bool store_only = false;   // never compress
    int level = DefaultLevel;
    ArchiveKey key = DeriveKey(TESSEL_ARCHIVE_KEY_STRING);
};

// A tree the archive cannot hold: a name its code page cannot write, names a
// lookup could not tell apart, or sizes beyond 32 bits.
struct PackError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// The archive standing for `root`'s children. Entries are laid out sorted by
// their name bytes, so the same tree always gives the same bytes.
std::vector<uint8_t> BuildArchive(const PackEntry& root, const PackOptions& options);

}  // namespace kva
