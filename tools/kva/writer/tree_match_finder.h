// Binary-tree match finder for the slow levels: the positions that share a
// hash form a tree ordered by the bytes that follow them, newest at the root,
// so one descent finds the longest matches within a few steps and re-sorts
// the tree around the new position. Every position must be passed, in order,
// to either FindAndInsert or Insert.
#pragma once
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "tools/kva/writer/match_finder.h"

namespace kva {

class TreeMatchFinder {
public:
    // The tree orders positions by their first `nice_length` bytes only; a
    // match that long is reported at its full length and ends the descent.
    TreeMatchFinder(std::span<const uint8_t> input, int hash_bits, int max_steps, uint32_t nice_length);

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
    std::vector<uint32_t> head_;
    std::vector<uint32_t> children_;  // two per position of the ring: smaller, larger
    size_t ring_mask_;
};

}  // namespace kva
