// The block expander. One pass over the tokens, straight into the caller's
// buffer; every length and distance is checked against both ends before use.
// Far from the ends it copies in 16-byte words, possibly writing a few bytes
// past what a token needs into room that the following tokens overwrite (the
// output must be written to its last byte, so nothing stray survives); near
// the ends it copies exactly.
#include "archive/expand_block.h"

#include <cstring>

#include "archive/archive_format.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

// Room that must stay after a token's exact end for the wide copies.
constexpr size_t WideSlack = 32;
// Bytes of literals looked at in one step far from the ends.
constexpr size_t LiteralWindow = 64;

// Copies LiteralWindow literal bytes and gives a mask with bit i set where
// byte i is the escape byte.
#if defined(__SSE2__)
using KeyBytes = __m128i;
inline KeyBytes SpreadKey(uint8_t key) { return _mm_set1_epi8(static_cast<char>(key)); }
// Most runs end within 16 bytes: those are found on a short chain of
// instructions from one token to the next.
inline bool ShortLiteralRun(uint8_t* dst, const uint8_t* src, KeyBytes key_bytes, unsigned& run) {
    const __m128i first = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(dst), first);
    const unsigned mask = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(first, key_bytes)));
    run = mask ? static_cast<unsigned>(__builtin_ctz(mask)) : 0;
    return mask != 0;
}
inline uint64_t CopyLiteralWindow(uint8_t* dst, const uint8_t* src, KeyBytes key_bytes) {
    uint64_t mask = 0;
    for (int i = 0; i < 4; ++i) {
        const __m128i word = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + 16 * i));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + 16 * i), word);
        mask |= static_cast<uint64_t>(static_cast<uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(word, key_bytes))))
                << (16 * i);
    }
    return mask;
}
#else
using KeyBytes = uint64_t;
inline KeyBytes SpreadKey(uint8_t key) { return 0x0101010101010101ull * key; }
inline bool ShortLiteralRun(uint8_t*, const uint8_t*, KeyBytes, unsigned&) { return false; }
inline uint64_t CopyLiteralWindow(uint8_t* dst, const uint8_t* src, KeyBytes key_bytes) {
    memcpy(dst, src, LiteralWindow);
    uint64_t mask = 0;
    for (size_t i = 0; i < LiteralWindow; ++i) mask |= static_cast<uint64_t>(src[i] == (key_bytes & 0xFF)) << i;
    return mask;
}
#endif

inline void Copy16(uint8_t* dst, const uint8_t* src) {
    uint8_t chunk[16];
    memcpy(chunk, src, 16);
    memcpy(dst, chunk, 16);
}

// Copies a back-reference of `length` bytes from `distance` back. The caller
// has checked that both lie inside the output written so far and its end.
inline uint8_t* CopyMatch(uint8_t* dst, const uint8_t* output_end, size_t distance, size_t length) {
    if (static_cast<size_t>(output_end - dst) >= length + WideSlack) {
        uint8_t* const end = dst + length;
        size_t step = distance;
        if (distance < 16) {
            // Lay down the first 16 bytes one by one (they repeat with period
            // `distance`), then copy from a whole number of periods back, at
            // least 16 bytes away.
            for (int i = 0; i < 16; ++i) dst[i] = dst[i - static_cast<ptrdiff_t>(distance)];
            step = distance * ((16 + distance - 1) / distance);
            for (dst += 16; dst < end; dst += 16) Copy16(dst, dst - step);
            return end;
        }
        // Each 16-byte chunk reads only bytes written before it (distance >= 16).
        Copy16(dst, dst - step);
        Copy16(dst + 16, dst + 16 - step);
        for (dst += 32; dst < end; dst += 16) Copy16(dst, dst - step);
        return end;
    }
    if (distance >= length) {
        memcpy(dst, dst - distance, length);
        return dst + length;
    }
    // Near the end, overlapping: the last `step` bytes repeat with period
    // `distance`, so each copy may be twice as long as the one before.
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

// Copies literals up to the next escape byte or the end of the tokens.
inline bool CopyLiteralRun(const uint8_t*& src, const uint8_t* src_end, uint8_t*& dst, const uint8_t* dst_end,
                           uint8_t key) {
    const void* found = memchr(src, key, static_cast<size_t>(src_end - src));
    const uint8_t* escape = found ? static_cast<const uint8_t*>(found) : src_end;
    const size_t run = static_cast<size_t>(escape - src);
    if (run > static_cast<size_t>(dst_end - dst)) return false;
    memcpy(dst, src, run);
    dst += run;
    src = escape;
    return true;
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
    const KeyBytes key_bytes = SpreadKey(key);
    const uint8_t* src = block + archive_format::BlockHeadSize;
    const uint8_t* const src_end = block + head.block_size;
    uint8_t* dst = output;
    uint8_t* const dst_end = output + head.expanded_size;

    while (src < src_end) {
        // Literals up to the next escape byte. Far from both ends one window
        // of 64 bytes usually holds the whole run; longer runs go to memchr.
        if (static_cast<size_t>(src_end - src) >= LiteralWindow &&
            static_cast<size_t>(dst_end - dst) >= LiteralWindow) {
            unsigned short_run;
            if (ShortLiteralRun(dst, src, key_bytes, short_run)) {
                src += short_run;
                dst += short_run;
            } else if (const uint64_t escapes = CopyLiteralWindow(dst, src, key_bytes); escapes != 0) {
                const unsigned run = static_cast<unsigned>(__builtin_ctzll(escapes));
                src += run;
                dst += run;
            } else {
                src += LiteralWindow;
                dst += LiteralWindow;
                if (!CopyLiteralRun(src, src_end, dst, dst_end, key)) return -1;
                if (src == src_end) break;
            }
        } else {
            if (!CopyLiteralRun(src, src_end, dst, dst_end, key)) return -1;
            if (src == src_end) break;
        }

        // *src is the escape byte.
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
        if ((c & 3u) == 3u) return -1;  // no distance field is defined for low bits 3
        const unsigned has_extra = (c >> 2) & 1u;
        const unsigned distance_bytes = (c & 3u) + 1;
        size_t length, distance;
        if (src_end - src >= 8) {
            // Far from the end: read the optional length byte and the
            // distance field without branching on their sizes.
            static constexpr uint32_t DistanceMask[3] = {0xFF, 0xFFFF, 0xFFFFFF};
            length = ((c >> 3) | (static_cast<size_t>(src[0]) << 5) * has_extra) + 4;
            uint32_t field;
            memcpy(&field, src + has_extra, 4);
            distance = static_cast<size_t>(field & DistanceMask[c & 3u]) + 1;
            src += has_extra + distance_bytes;
        } else {
            if (static_cast<size_t>(src_end - src) < has_extra + distance_bytes) return -1;
            length = c >> 3;
            if (has_extra) length |= static_cast<size_t>(*src++) << 5;
            length += 4;
            distance = src[0];
            if (distance_bytes >= 2) distance |= static_cast<size_t>(src[1]) << 8;
            if (distance_bytes == 3) distance |= static_cast<size_t>(src[2]) << 16;
            distance += 1;
            src += distance_bytes;
        }
        if (distance > static_cast<size_t>(dst - output)) return -1;
        if (length > static_cast<size_t>(dst_end - dst)) return -1;
        dst = CopyMatch(dst, dst_end, distance, length);
    }
    if (dst != dst_end) return -1;
    return head.expanded_size;
}
