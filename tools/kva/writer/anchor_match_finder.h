// Finder for far repeats: only anchor positions are recorded, those whose
// next eight bytes hash to one of a quarter of the values. An anchor depends
// on the bytes alone, so a copy of a recorded stretch has its anchors where
// the original had them, however far back and whatever the alignment, and a
// repeat of a few dozen bytes is almost surely found at one of them. Each
// lookup is one table entry, whatever the distance.
#pragma once
#include <cstddef>
#include <cstdint>
#include <span>

#include "tools/kva/writer/finder_table.h"
#include "tools/kva/writer/match_finder.h"

namespace kva {

class AnchorMatchFinder {
public:
    // A table of 2^table_bits entries, each the latest anchor of its hash.
    AnchorMatchFinder(std::span<const uint8_t> input, int table_bits);

    // At an anchor: the match with the latest earlier anchor of the same
    // hash, at its full length forward from `position` ({0, 0} when its
    // bytes differ or it lies beyond reach), and `position` takes its place.
    // Elsewhere {0, 0}.
    Match FindAndInsert(size_t position);
    // Records `position` if it is an anchor, without looking for a match.
    void Insert(size_t position);

private:
    uint64_t Hash(size_t position) const;
    // The table entry for `position` when it is an anchor, else nullptr.
    uint32_t* AnchorSlot(size_t position);
    size_t Slot(uint64_t hash) const;

    static constexpr uint32_t None = 0xFFFFFFFFu;
    std::span<const uint8_t> input_;
    int table_shift_;
    FinderTable table_;
};

}  // namespace kva
