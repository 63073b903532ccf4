/*
 * Finds earlier repeats of the bytes at a position by walking linked lists of positions whose
 * first four bytes share a hash. head_ holds the newest position for each hash and previous_ links
 * it to the next older one. InsertUpTo builds these lists and Find only reads them, so insert up
 * to a position before searching there, or its nearest candidates are missed.
 */
#include "tools/kva/writer/match_finder.h"

#include <algorithm>
#include <bit>

namespace kva {

namespace {
uint32_t Load32(const uint8_t* p) {
    uint32_t v;
    memcpy(&v, p, 4);
    return v;
}
}  // namespace

MatchFinder::MatchFinder(std::span<const uint8_t> input, int hash_bits, int chain_depth, size_t window)
    : input_(input), hash_shift_(32 - hash_bits), chain_depth_(chain_depth) {
    window_ = std::clamp<size_t>(window, 1, MaxMatchDistance);
    head_.assign(size_t{1} << hash_bits, None);
    // Wide enough that no position still inside the window has been overwritten.
    const size_t span = std::min<size_t>(std::max<size_t>(input.size(), 1), window_ + 1);
    // A power of two lets a mask pick the slot: a span of 65537 gives a ring of 131072.
    const size_t ring = std::bit_ceil(span);
    previous_.assign(ring, None);
    previous_mask_ = ring - 1;
}

uint32_t MatchFinder::Hash(size_t position) const {
    return (Load32(input_.data() + position) * 2654435761u) >> hash_shift_;
}

void MatchFinder::InsertUpTo(size_t position) {
    // Hashing reads four bytes, so a 10-byte input stops before position 7.
    const size_t last = input_.size() >= MinMatchLength ? input_.size() - MinMatchLength + 1 : 0;
    const size_t end = std::min(position, last);
    for (; next_insert_ < end; ++next_insert_) {
        const uint32_t h = Hash(next_insert_);
        previous_[next_insert_ & previous_mask_] = head_[h];
        head_[h] = static_cast<uint32_t>(next_insert_);
    }
    next_insert_ = std::max(next_insert_, position);
}

size_t MatchFinder::Find(size_t position, uint32_t shorter_than_this_is_useless, Match* out,
                         size_t capacity) const {
    if (position + MinMatchLength > input_.size() || capacity == 0) return 0;
    const uint32_t limit = static_cast<uint32_t>(std::min<size_t>(MaxMatchLength, input_.size() - position));
    const uint8_t* p = input_.data();
    uint32_t best = std::max(shorter_than_this_is_useless, MinMatchLength - 1);
    // Also keeps the probe at position + best inside the input.
    if (best >= limit) return 0;
    size_t count = 0;
    uint32_t candidate = head_[Hash(position)];
    for (int depth = chain_depth_; depth > 0 && candidate != None; --depth) {
        const size_t distance = position - candidate;
        // Links only lead to older positions, so everything further is out of reach too, and its
        // slot may have been reused.
        if (candidate >= position || distance > window_) break;
        // A candidate can only beat `best` if it agrees at that byte.
        if (p[candidate + best] == p[position + best]) {
            // Counted from zero because equal hashes don't prove equal bytes.
            const uint32_t length = CommonLength(p + candidate, p + position, 0, limit);
            if (length > best) {
                best = length;
                if (count == capacity) --count;  // keep the longest
                out[count++] = {length, static_cast<uint32_t>(distance)};
                if (length == limit) break;
            }
        }
        candidate = previous_[candidate & previous_mask_];
    }
    return count;
}

}  // namespace kva
