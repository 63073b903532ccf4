#include "tools/kva/writer/tree_match_finder.h"

#include <algorithm>
#include <bit>
#include <cstring>

namespace kva {

TreeMatchFinder::TreeMatchFinder(std::span<const uint8_t> input, int hash_bits, int max_steps, uint32_t nice_length,
                                 size_t window)
    : input_(input), hash_shift_(32 - hash_bits), max_steps_(max_steps), nice_length_(nice_length) {
    window_ = std::clamp<size_t>(window, 1, MaxMatchDistance);
    head_ = FinderTable(size_t{1} << hash_bits, true, None);
    // Ring slots are reused once the window has passed them; an input that
    // fits the ring needs no more slots than it has positions. Every slot is
    // written when its position is inserted, before any descent reads it.
    const size_t ring = std::bit_ceil(window_ + 1);
    children_ = FinderTable(std::min(ring, std::max<size_t>(input.size(), 1)) * 2, false);
    ring_mask_ = ring - 1;
}

size_t TreeMatchFinder::FindAndInsert(size_t position, Match* out, size_t capacity) {
    return Descend(position, out, capacity);
}

size_t TreeMatchFinder::Descend(size_t position, Match* out, size_t capacity) {
    if (position + MinMatchLength > input_.size()) return 0;
    const uint8_t* p = input_.data();
    uint32_t first4;
    memcpy(&first4, p + position, 4);
    const uint32_t h = (first4 * 2654435761u) >> hash_shift_;
    uint32_t candidate = head_[h];
    head_[h] = static_cast<uint32_t>(position);

    const uint32_t reach = static_cast<uint32_t>(std::min<size_t>(MaxMatchLength, input_.size() - position));
    const uint32_t limit = std::min(reach, nice_length_);
    // Where the new node's smaller and larger subtrees are being gathered.
    uint32_t* smaller = &children_[(position & ring_mask_) * 2];
    uint32_t* larger = smaller + 1;
    uint32_t smaller_length = 0, larger_length = 0;  // bytes known equal on each side
    uint32_t best = MinMatchLength - 1;
    size_t count = 0;
    for (int steps = max_steps_;; --steps) {
        if (candidate == None || candidate >= position || position - candidate > window_ || steps == 0) {
            *smaller = *larger = None;
            break;
        }
        uint32_t* pair = &children_[(candidate & ring_mask_) * 2];
        const uint32_t length = CommonLength(p + candidate, p + position, std::min(smaller_length, larger_length), limit);
        if (length > best) {
            best = length;
            if (out != nullptr && capacity > 0) {
                if (count == capacity) --count;
                const uint32_t whole = length == limit ? CommonLength(p + candidate, p + position, length, reach) : length;
                out[count++] = {whole, static_cast<uint32_t>(position - candidate)};
            }
        }
        if (length == limit) {
            // The new position stands in for an equal one: it takes over
            // that node's subtrees.
            *smaller = pair[0];
            *larger = pair[1];
            break;
        }
        if (p[candidate + length] < p[position + length]) {
            *smaller = candidate;
            smaller = &pair[1];
            candidate = *smaller;
            smaller_length = length;
        } else {
            *larger = candidate;
            larger = &pair[0];
            candidate = *larger;
            larger_length = length;
        }
    }
    return count;
}

}  // namespace kva
