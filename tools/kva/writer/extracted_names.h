// What extract requires of every entry's name before it writes anything,
// shared with verify so that an archive verify calls sound also extracts.
#pragma once
#include <cstdint>
#include <string>
#include <unordered_set>
#include <vector>

#include "tools/kva/writer/archive_reader.h"

namespace kva {

// Entries are given in the order ArchiveReader::Walk visits them. A name must
// be text of the archive's code page, a name the file system can hold on its
// own (not empty, "." or "..", no '/' or '\', at most 255 bytes in UTF-8),
// and no earlier entry of its folder may extract under the same name.
class ExtractedNames {
public:
    explicit ExtractedNames(uint32_t code_page) : code_page_(code_page), seen_(1) {}

    // On entering an entry: the name it extracts under, or false with why it
    // cannot be extracted.
    bool Enter(const VisitedEntry& entry, std::string& name, std::string& problem);
    // After a folder's contents.
    void Leave() { seen_.pop_back(); }

private:
    std::string Problem(const std::string& bytes, std::string& name);

    uint32_t code_page_;
    std::vector<std::unordered_set<std::string>> seen_;  // names taken, per folder open in the walk
};

}  // namespace kva
