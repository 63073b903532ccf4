// Hash-chain match finder over a whole input: every position is chained to
// the earlier positions whose first four bytes hash alike, up to a window
// back (at most 16 MB).
#pragma once
#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <vector>

namespace kva {

constexpr uint32_t MinMatchLength = 4;
constexpr uint32_t MaxMatchLength = 8195;
constexpr uint32_t MaxMatchDistance = 1u << 24;

struct Match {
    uint32_t length;
    uint32_t distance;
};

// Bytes equal at a and b from `known` on, up to `limit`.
inline uint32_t CommonLength(const uint8_t* a, const uint8_t* b, uint32_t known, uint32_t limit) {
    uint32_t n = known;
    while (n + 8 <= limit) {
        uint64_t x, y;
        memcpy(&x, a + n, 8);
        memcpy(&y, b + n, 8);
        if (x != y) return n + static_cast<uint32_t>(std::countr_zero(x ^ y) >> 3);
        n += 8;
    }
    while (n < limit && a[n] == b[n]) ++n;
    return n;
}

class MatchFinder {
public:
    // Candidates lie at most `window` bytes back.
    MatchFinder(std::span<const uint8_t> input, int hash_bits, int chain_depth, size_t window = MaxMatchDistance);

    // Adds every position before `position` to the chains (in order).
    void InsertUpTo(size_t position);
    // Leaves the positions not yet added before `position` out of the chains.
    void SkipTo(size_t position) { next_insert_ = std::max(next_insert_, position); }

    // Walks the chain at `position` (after inserting up to it) and writes the
    // matches that beat every nearer one: lengths and distances both rise.
    // Only matches longer than `shorter_than_this_is_useless` are kept. Gives
    // the count written, at most `capacity`.
    size_t Find(size_t position, uint32_t shorter_than_this_is_useless, Match* out, size_t capacity) const;

private:
    uint32_t Hash(size_t position) const;

    static constexpr uint32_t None = 0xFFFFFFFFu;
    std::span<const uint8_t> input_;
    int hash_shift_;
    int chain_depth_;
    std::vector<uint32_t> head_;
    std::vector<uint32_t> previous_;  // ring over positions, at least the window wide
    size_t previous_mask_;
    size_t window_;
    size_t next_insert_ = 0;
};

}  // namespace kva
