// A plain expander that follows the token rules one byte at a time, with the
// same refusals as ExpandBlock. The differential test and the fuzz target
// hold the fast expander to it, output and verdict alike.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

namespace reference {

// The expanded bytes, or false where ExpandBlock must give -1.
inline bool Expand(const uint8_t* block, size_t capacity, std::vector<uint8_t>& out) {
    if (capacity < 9) return false;
    auto u32 = [&](size_t at) {
        return uint32_t{block[at]} | uint32_t{block[at + 1]} << 8 | uint32_t{block[at + 2]} << 16 |
               uint32_t{block[at + 3]} << 24;
    };
    const uint32_t expanded_size = u32(0), block_size = u32(4);
    const uint8_t key = block[8];
    if (block_size < 9 || block_size > capacity) return false;
    out.clear();
    size_t at = 9;
    auto next = [&](uint32_t& byte) {
        if (at >= block_size) return false;
        byte = block[at++];
        return true;
    };
    while (at < block_size) {
        uint32_t b = 0, code = 0;
        next(b);
        if (b != key) {
            if (out.size() == expanded_size) return false;
            out.push_back(static_cast<uint8_t>(b));
            continue;
        }
        if (!next(code)) return false;
        if (code == key) {
            if (out.size() == expanded_size) return false;
            out.push_back(key);
            continue;
        }
        const uint32_t c = code > key ? code - 1 : code;
        if ((c & 3) == 3) return false;
        uint32_t length = c >> 3;
        if (c & 4) {
            uint32_t extra = 0;
            if (!next(extra)) return false;
            length |= extra << 5;
        }
        length += 4;
        uint32_t distance = 0;
        for (uint32_t i = 0; i <= (c & 3); ++i) {
            uint32_t byte = 0;
            if (!next(byte)) return false;
            distance |= byte << (8 * i);
        }
        distance += 1;
        if (distance > out.size() || length > expanded_size - out.size()) return false;
        for (uint32_t i = 0; i < length; ++i) out.push_back(out[out.size() - distance]);
    }
    return out.size() == expanded_size;
}

}  // namespace reference
