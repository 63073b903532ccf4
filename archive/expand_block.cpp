// The block expander. One pass over the tokens, straight into the caller's
// buffer; every length and distance is checked against both ends before use.
//
// Expansion speed on token-dense data is set by the chain of dependent
// instructions from one token to the next. The fast loop keeps that chain
// short: it finds every escape byte of a 64-byte window of tokens at once, as
// a bit mask, and takes the tokens from the mask's lowest bit on. The place of
// the next token does not wait for the current one to be decoded; decoding
// only has to confirm it (a distance or length byte that happens to equal the
// escape byte is not a token, and its bit is dropped).
//
// Far from the ends the copies move 16-byte words, possibly writing a few
// bytes past what a token needs into room that the following tokens
// overwrite (the output must be written to its last byte, so nothing stray
// survives); the last stretch of tokens and of output is done exactly.
#include "archive/expand_block.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "archive/archive_format.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

// Bytes of tokens whose escape bytes one mask holds.
constexpr size_t Window = 64;
// The fast loop runs while this much input and output remain: a window, a
// token's fields, and the room the wide copies write past their end.
constexpr size_t FastInput = Window + 16;
constexpr size_t WideSlack = 64;

// Bit i set where window[i] is the escape byte.
#if defined(__SSE2__)
using KeyBytes = __m128i;
inline KeyBytes SpreadKey(uint8_t key) { return _mm_set1_epi8(static_cast<char>(key)); }
inline uint64_t EscapeMask(const uint8_t* window, KeyBytes key_bytes) {
    uint64_t mask = 0;
    for (int i = 0; i < 4; ++i) {
        const __m128i word = _mm_loadu_si128(reinterpret_cast<const __m128i*>(window + 16 * i));
        mask |= static_cast<uint64_t>(static_cast<uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(word, key_bytes))))
                << (16 * i);
    }
    return mask;
}
#else
using KeyBytes = uint8_t;
inline KeyBytes SpreadKey(uint8_t key) { return key; }
inline uint64_t EscapeMask(const uint8_t* window, KeyBytes key) {
    uint64_t mask = 0;
    for (size_t i = 0; i < Window; ++i) mask |= static_cast<uint64_t>(window[i] == key) << i;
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

struct Reference {
    size_t length;
    size_t distance;
};

// Reads the reference whose code byte is `code` and whose optional length
// byte and distance field start at `src`, and steps past them. False for a
// code whose low bits are 3 or fields cut short by the end of the tokens.
inline bool ReadReference(uint8_t code, uint8_t key, const uint8_t*& src, const uint8_t* src_end, Reference& ref) {
    // Codes above the escape byte are shifted down to close the gap.
    const unsigned c = code > key ? code - 1u : code;
    if ((c & 3u) == 3u) return false;  // no distance field is defined for low bits 3
    const unsigned has_extra = (c >> 2) & 1u;
    const unsigned distance_bytes = (c & 3u) + 1;
    if (src_end - src >= 8) {
        // Far from the end: read the optional length byte and the distance
        // field without branching on their sizes.
        static constexpr uint32_t DistanceMask[3] = {0xFF, 0xFFFF, 0xFFFFFF};
        ref.length = ((c >> 3) | (static_cast<size_t>(src[0]) << 5) * has_extra) + 4;
        uint32_t field;
        memcpy(&field, src + has_extra, 4);
        ref.distance = static_cast<size_t>(field & DistanceMask[c & 3u]) + 1;
        src += has_extra + distance_bytes;
        return true;
    }
    if (static_cast<size_t>(src_end - src) < has_extra + distance_bytes) return false;
    ref.length = c >> 3;
    if (has_extra) ref.length |= static_cast<size_t>(*src++) << 5;
    ref.length += 4;
    ref.distance = src[0];
    if (distance_bytes >= 2) ref.distance |= static_cast<size_t>(src[1]) << 8;
    if (distance_bytes == 3) ref.distance |= static_cast<size_t>(src[2]) << 16;
    ref.distance += 1;
    src += distance_bytes;
    return true;
}

// Copies a reference after checking it against both ends of the output;
// false for one that reaches before the start or past the end.
inline bool CopyReference(const Reference& ref, const uint8_t* output, uint8_t*& dst, const uint8_t* dst_end) {
    if (ref.distance > static_cast<size_t>(dst - output)) return false;
    if (ref.length > static_cast<size_t>(dst_end - dst)) return false;
    dst = CopyMatch(dst, dst_end, ref.distance, ref.length);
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

    // The fast loop. `escapes` has a bit for every escape byte from
    // `window` on that is still ahead; consuming a token clears its bit, so
    // the next token's place is found by clearing the lowest bit rather than
    // by waiting for the current token to be decoded.
    const uint8_t* window = src;
    uint64_t escapes = 0;
    while (static_cast<size_t>(src_end - src) >= FastInput && static_cast<size_t>(dst_end - dst) >= WideSlack) {
        if (escapes == 0) {
            window = src;
            escapes = EscapeMask(window, key_bytes);
            if (escapes == 0) {
                // A window of literals: copy it and look at the next one.
                Copy16(dst, src);
                Copy16(dst + 16, src + 16);
                Copy16(dst + 32, src + 32);
                Copy16(dst + 48, src + 48);
                src += Window;
                dst += Window;
                continue;
            }
        }
        const unsigned at = static_cast<unsigned>(__builtin_ctzll(escapes));
        const uint8_t* const escape = window + at;
        escapes &= escapes - 1;
        // Literals up to the escape byte: fewer than 64, and the loop's
        // condition leaves room for 64 bytes. Copying all 64 costs less than
        // a branch on the run's length that the processor guesses wrong.
        const size_t run = static_cast<size_t>(escape - src);
        Copy16(dst, src);
        Copy16(dst + 16, src + 16);
        Copy16(dst + 32, src + 32);
        Copy16(dst + 48, src + 48);
        dst += run;

        // escape[1] lies inside the tokens.
        const uint8_t code = escape[1];
        src = escape + 2;
        if (code == key) {  // the escape byte itself, doubled; its second bit goes too
            escapes &= ~(uint64_t{2} << at);
            *dst++ = key;
            continue;
        }
        Reference ref;
        if (!ReadReference(code, key, src, src_end, ref)) return -1;
        // Escape-valued bytes among the fields are not tokens (rare).
        const size_t fields_end = static_cast<size_t>(src - window);
        if (escapes != 0 && static_cast<size_t>(__builtin_ctzll(escapes)) < fields_end)
            escapes = fields_end >= Window ? 0 : escapes & (~uint64_t{0} << fields_end);
        if (!CopyReference(ref, output, dst, dst_end)) return -1;
    }

    // The last tokens, copied exactly.
    while (src < src_end) {
        if (!CopyLiteralRun(src, src_end, dst, dst_end, key)) return -1;
        if (src == src_end) break;
        if (src_end - src < 2) return -1;
        const uint8_t code = src[1];
        src += 2;
        if (code == key) {
            if (dst == dst_end) return -1;
            *dst++ = key;
            continue;
        }
        Reference ref;
        if (!ReadReference(code, key, src, src_end, ref)) return -1;
        if (!CopyReference(ref, output, dst, dst_end)) return -1;
    }
    if (dst != dst_end) return -1;
    return head.expanded_size;
}

namespace {

// The longest token: escape, code, length byte, three distance bytes.
constexpr size_t MaxTokenSize = 6;
// The farthest a back-reference reaches (a three-byte distance field).
constexpr size_t FarthestDistance = size_t{1} << 24;
// Output produced between two hand-overs once the history is full; more than
// the longest back-reference (8195 bytes), so one always fits after a hand-over.
constexpr size_t OutputRoom = size_t{16} << 20;

// The output of ExpandBlockInPieces: a window holding the last
// FarthestDistance bytes and room for what comes next. Bytes before the
// window have been handed on.
class OutputWindow {
public:
    OutputWindow(uint64_t expanded_size, const PieceExpanderIo& io)
        : bytes_(static_cast<size_t>(std::min<uint64_t>(expanded_size, FarthestDistance + OutputRoom))),
          expanded_size_(expanded_size),
          io_(io) {
        start_ = dst_ = handed_ = bytes_.data();
    }

    uint8_t*& dst() { return dst_; }
    const uint8_t* start() const { return start_; }
    // How far the output may run before a hand-over, or the whole output's end.
    uint8_t* limit() const {
        return start_ + static_cast<size_t>(std::min<uint64_t>(bytes_.size(), expanded_size_ - before_));
    }
    bool AtTheEnd() const { return before_ + bytes_.size() >= expanded_size_; }
    uint64_t produced() const { return before_ + static_cast<uint64_t>(dst_ - start_); }

    // Hands on what is new and keeps the last FarthestDistance bytes at the
    // window's start; false when the output was not taken.
    bool HandOver() {
        if (!HandOverNew()) return false;
        const size_t written = static_cast<size_t>(dst_ - start_);
        const size_t keep = std::min(written, FarthestDistance);
        memmove(start_, dst_ - keep, keep);
        before_ += written - keep;
        dst_ = handed_ = start_ + keep;
        return true;
    }
    bool HandOverNew() {
        const size_t length = static_cast<size_t>(dst_ - handed_);
        if (length != 0 && !io_.write_output(handed_, length)) return false;
        handed_ = dst_;
        return true;
    }

private:
    std::vector<uint8_t> bytes_;
    uint64_t expanded_size_;
    const PieceExpanderIo& io_;
    uint8_t* start_;
    uint8_t* dst_;
    uint8_t* handed_;   // output up to here has been handed on
    uint64_t before_ = 0;  // bytes that have left the window
};

}  // namespace

PieceExpansion ExpandBlockInPieces(const BlockHead& head, const PieceExpanderIo& io, size_t input_piece) {
    if (head.block_size < archive_format::BlockHeadSize) return PieceExpansion::Damaged;
    input_piece = std::max(input_piece, MaxTokenSize);
    uint64_t unread = head.block_size - archive_format::BlockHeadSize;
    std::vector<uint8_t> input(static_cast<size_t>(std::min<uint64_t>(unread, input_piece)) + MaxTokenSize);
    const uint8_t* src = input.data();
    const uint8_t* src_end = input.data();
    // Keeps at least one whole token ahead of `src` unless the tokens end sooner.
    auto refill = [&] {
        const size_t left = static_cast<size_t>(src_end - src);
        memmove(input.data(), src, left);
        const size_t take = static_cast<size_t>(std::min<uint64_t>(unread, input_piece));
        if (!io.read_tokens(input.data() + left, take)) return false;
        unread -= take;
        src = input.data();
        src_end = src + left + take;
        return true;
    };

    OutputWindow output(head.expanded_size, io);
    uint8_t*& dst = output.dst();
    // Room for `length` more bytes, handing the output on when the window is
    // full; damage when the whole output has no room left.
    PieceExpansion failure = PieceExpansion::Damaged;
    auto make_room = [&](size_t length) {
        if (static_cast<size_t>(output.limit() - dst) >= length) return true;
        if (output.AtTheEnd()) {
            failure = PieceExpansion::Damaged;
            return false;
        }
        if (!output.HandOver()) {
            failure = PieceExpansion::WriteFailed;
            return false;
        }
        // OutputRoom exceeds any one token's output, so this is the output's end.
        if (static_cast<size_t>(output.limit() - dst) >= length) return true;
        failure = PieceExpansion::Damaged;
        return false;
    };

    const uint8_t key = head.key_code;
    for (;;) {
        if (static_cast<size_t>(src_end - src) < MaxTokenSize && unread != 0 && !refill())
            return PieceExpansion::ReadFailed;
        if (src == src_end) break;
        if (*src != key) {
            // Literals up to the next escape byte or the end of what is read.
            const void* found = memchr(src, key, static_cast<size_t>(src_end - src));
            const uint8_t* run_end = found ? static_cast<const uint8_t*>(found) : src_end;
            while (src < run_end) {
                if (!make_room(1)) return failure;
                const size_t step = std::min(static_cast<size_t>(run_end - src), static_cast<size_t>(output.limit() - dst));
                memcpy(dst, src, step);
                dst += step;
                src += step;
            }
            continue;
        }
        if (src_end - src < 2) return PieceExpansion::Damaged;
        const uint8_t code = src[1];
        if (code == key) {
            if (!make_room(1)) return failure;
            *dst++ = key;
            src += 2;
            continue;
        }
        const uint8_t* fields = src + 2;
        Reference ref;
        if (!ReadReference(code, key, fields, src_end, ref)) return PieceExpansion::Damaged;
        if (ref.distance > output.produced()) return PieceExpansion::Damaged;
        if (!make_room(ref.length)) return failure;
        // After a hand-over the window still holds the farthest distance.
        dst = CopyMatch(dst, output.limit(), ref.distance, ref.length);
        src = fields;
    }
    if (output.produced() != head.expanded_size) return PieceExpansion::Damaged;
    return output.HandOverNew() ? PieceExpansion::Expanded : PieceExpansion::WriteFailed;
}
