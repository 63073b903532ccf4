// The block expander. One pass over the tokens, straight into the caller's
// buffer; every length and distance is checked against both ends before use.
#include "archive/expand_block.h"

#include <cstring>

#include "archive/archive_format.h"

namespace {

// Copies a back-reference of `length` bytes from `distance` back. The caller
// has checked that both lie inside the output written so far and its end.
inline uint8_t* CopyMatch(uint8_t* dst, const uint8_t* output_end, size_t distance, size_t length) {
    if (distance >= 16 && static_cast<size_t>(output_end - dst) >= length + 16) {
        // Far from the end: whole 16-byte chunks, each reading only bytes
        // already written (distance >= 16), possibly writing a little past
        // `length` into room that later tokens overwrite.
        const uint8_t* src = dst - distance;
        uint8_t* const end = dst + length;
        do {
            memcpy(dst, src, 16);
            dst += 16;
            src += 16;
        } while (dst < end);
        return end;
    }
    if (distance >= length) {
        memcpy(dst, dst - distance, length);
        return dst + length;
    }
    // Overlap: the last `step` bytes repeat with period `distance`, so each
    // copy from `step` back may be twice as long as the one before.
    size_t step = distance;
    size_t remaining = length;
    while (remaining > step) {
        memcpy(dst, dst - step, step);
        dst += step;
        remaining -= step;
        step *= 2;
    }
    memcpy(dst, dst - step, remaining);
    return dst + remaining;
}

}  // namespace

bool ReadBlockHead(const uint8_t* block, size_t block_capacity, BlockHead& head) {
    if (block == nullptr || block_capacity < archive_format::BlockHeadSize) return false;
    head.expanded_size = archive_format::ReadU32(block);
    head.block_size = archive_format::ReadU32(block + 4);
    head.key_code = block[8];
    return true;
}

int64_t ExpandBlock(const uint8_t* block, size_t block_capacity, uint8_t* output, size_t output_capacity) {
    BlockHead head;
    if (!ReadBlockHead(block, block_capacity, head)) return -1;
    if (head.block_size < archive_format::BlockHeadSize || head.block_size > block_capacity) return -1;
    if (output == nullptr) return head.expanded_size;
    if (head.expanded_size > output_capacity) return -1;

    const uint8_t key = head.key_code;
    const uint8_t* src = block + archive_format::BlockHeadSize;
    const uint8_t* const src_end = block + head.block_size;
    uint8_t* dst = output;
    uint8_t* const dst_end = output + head.expanded_size;

    while (src < src_end) {
        // A run of literals up to the next escape byte.
        const void* found = memchr(src, key, static_cast<size_t>(src_end - src));
        const uint8_t* escape = found ? static_cast<const uint8_t*>(found) : src_end;
        const size_t run = static_cast<size_t>(escape - src);
        if (run > static_cast<size_t>(dst_end - dst)) return -1;
        memcpy(dst, src, run);
        dst += run;
        src = escape;
        if (src == src_end) break;

        if (src_end - src < 2) return -1;
        const uint8_t code = src[1];
        src += 2;
        if (code == key) {  // the escape byte itself, doubled
            if (dst == dst_end) return -1;
            *dst++ = key;
            continue;
        }
        // Codes above the escape byte are shifted down to close the gap.
        const unsigned c = code > key ? code - 1u : code;
        size_t length = c >> 3;
        if (c & 4u) {
            if (src == src_end) return -1;
            length |= static_cast<size_t>(*src++) << 5;
        }
        length += 4;
        const unsigned distance_bytes = (c & 3u) + 1;
        if (distance_bytes == 4) return -1;  // no distance field is defined for low bits 3
        if (static_cast<size_t>(src_end - src) < distance_bytes) return -1;
        size_t distance = src[0];
        if (distance_bytes >= 2) distance |= static_cast<size_t>(src[1]) << 8;
        if (distance_bytes == 3) distance |= static_cast<size_t>(src[2]) << 16;
        distance += 1;
        src += distance_bytes;
        if (distance > static_cast<size_t>(dst - output)) return -1;
        if (length > static_cast<size_t>(dst_end - dst)) return -1;
        dst = CopyMatch(dst, dst_end, distance, length);
    }
    if (dst != dst_end) return -1;
    return head.expanded_size;
}
