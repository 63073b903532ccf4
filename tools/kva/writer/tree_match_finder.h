// Binary-tree match finder for the slow levels: the positions that share a
// hash form a tree ordered by the bytes that follow them, newest at the root,
// so one descent finds the longest matches within a few steps and re-sorts
// the tree around the new position. Positions are passed in rising order to
// either FindAndInsert or Insert; a position passed over stays out of the
// tree (it is never a candidate).
#pragma once
#include <cstddef>
#include <cstdint>
#include <span>

#include "tools/kva/writer/finder_table.h"
#include "tools/kva/writer/match_finder.h"

namespace kva {

class TreeMatchFinder {
public:
    // The tree orders positions by their first `nice_length` bytes only; a
    // match that long is reported at its full length and ends the descent.
    // Candidates lie at most `window` bytes back: a window that fits the
    // processor's caches keeps each step of a descent quick.
    TreeMatchFinder(std::span<const uint8_t> input, int hash_bits, int max_steps, uint32_t nice_length,
                    size_t window = MaxMatchDistance);

    // Matches at `position`, lengths and distances both rising (older
    // positions lie deeper in the tree); gives the count written.
    size_t FindAndInsert(size_t position, Match* out, size_t capacity);
    // Adds `position` to the tree without looking for matches.
    void Insert(size_t position) { Descend(position, nullptr, 0); }

private:
    size_t Descend(size_t position, Match* out, size_t capacity);

    static constexpr uint32_t None = 0xFFFFFFFFu;
    std::span<const uint8_t> input_;
    int hash_shift_;
    int max_steps_;
    uint32_t nice_length_;
    size_t window_;
    FinderTable head_;
    FinderTable children_;  // two per position of the ring: smaller, larger
    size_t ring_mask_;
};

}  // namespace kva
