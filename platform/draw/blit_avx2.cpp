// The kernels in AVX2, sixteen pixels per step, compiled for AVX2 whatever
// the target of the rest of the build and run only where the processor has
// it (blit_kernels.cpp). A blend takes one multiply-add per channel: the
// source and destination channel sit side by side as the two bytes of a
// 16-bit lane, against the byte pair (a, 255 - a), and _mm256_maddubs_epi16
// gives s * a + d * (255 - a). The channels (at most 63) fit its signed
// operand and the sums (at most 63 * 255) its 16-bit result.
#include <immintrin.h>

#include <cstring>

#include "platform/draw/blit_kernels.h"

// Only what follows is compiled for AVX2; the inline functions of the headers
// above stay baseline code (blit_span_walk.h, included below, is this file's
// own copy).
#if defined(__clang__)
#pragma clang attribute push(__attribute__((target("avx2"))), apply_to = function)
#else
#pragma GCC push_options
#pragma GCC target("avx2")
#endif

#include "platform/draw/blit_span_walk.h"

namespace kit {

namespace {

constexpr int kStep = 16;

inline __m256i Load(const uint16_t* p) { return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p)); }
inline void Store(uint16_t* p, __m256i v) { _mm256_storeu_si256(reinterpret_cast<__m256i*>(p), v); }
inline __m256i Set16(int v) { return _mm256_set1_epi16(short(v)); }

// Div255Round in 16-bit lanes, as ((x + 128) * 257) >> 16 (see blit_sse2.cpp).
inline __m256i Div255(__m256i x) { return _mm256_mulhi_epu16(_mm256_add_epi16(x, Set16(128)), Set16(257)); }

// `weights` holds (a, 255 - a) as the low and high byte of each lane.
inline __m256i Mix(__m256i d, __m256i s, __m256i weights) {
    // Source channel in the low byte of each lane, destination in the high.
    __m256i r = _mm256_or_si256(_mm256_srli_epi16(s, 11), _mm256_and_si256(_mm256_srli_epi16(d, 3), Set16(0x1F00)));
    __m256i g = _mm256_or_si256(_mm256_and_si256(_mm256_srli_epi16(s, 5), Set16(0x3F)),
                                _mm256_and_si256(_mm256_slli_epi16(d, 3), Set16(0x3F00)));
    __m256i b = _mm256_or_si256(_mm256_and_si256(s, Set16(0x1F)), _mm256_and_si256(_mm256_slli_epi16(d, 8), Set16(0x1F00)));
    r = Div255(_mm256_maddubs_epi16(weights, r));
    g = Div255(_mm256_maddubs_epi16(weights, g));
    b = Div255(_mm256_maddubs_epi16(weights, b));
    return _mm256_or_si256(_mm256_or_si256(_mm256_slli_epi16(r, 11), _mm256_slli_epi16(g, 5)), b);
}

// (a, 255 - a) byte pairs from alphas in 16-bit lanes: a + 256 * (255 - a).
inline __m256i Weights(__m256i a) { return _mm256_sub_epi16(Set16(0xFF00), _mm256_mullo_epi16(a, Set16(255))); }

// As in blit_sse2.cpp: the last, possibly overlapping block is worked out
// first and stored last, so that no pixel is blended twice.
template <typename Block>
inline void Blocks(uint16_t* dst, int n, Block block) {
    __m256i last = block(n - kStep);
    for (int i = 0; i < n - kStep; i += kStep) Store(dst + i, block(i));
    Store(dst + n - kStep, last);
}

void MixConstant(uint16_t* dst, const uint16_t* src, int n, unsigned a) {
    if (n < kStep) return kSse2Kernels.mix_constant(dst, src, n, a);   // short runs take the SSE2 step
    const __m256i weights = Weights(Set16(int(a)));
    Blocks(dst, n, [&](int i) { return Mix(Load(dst + i), Load(src + i), weights); });
}

template <bool kLevel>
void MixAlphaRun(uint16_t* dst, const uint16_t* src, const uint8_t* alpha, int n, unsigned level) {
    const __m256i lv = Set16(int(level));
    Blocks(dst, n, [&](int i) {
        __m256i a = _mm256_cvtepu8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(alpha + i)));
        if constexpr (kLevel) a = Div255(_mm256_mullo_epi16(a, lv));
        return Mix(Load(dst + i), Load(src + i), Weights(a));
    });
}

void MixAlpha(uint16_t* dst, const uint16_t* src, const uint8_t* alpha, int n, unsigned level) {
    if (n < kStep) return kSse2Kernels.mix_alpha(dst, src, alpha, n, level);
    if (level == 255) MixAlphaRun<false>(dst, src, alpha, n, level);
    else MixAlphaRun<true>(dst, src, alpha, n, level);
}

void Tint(uint16_t* dst, const uint16_t* src, int n, uint8_t r, uint8_t g, uint8_t b) {
    if (n < kStep) return kSse2Kernels.tint(dst, src, n, r, g, b);
    const __m256i tr = Set16(r), tg = Set16(g), tb = Set16(b);
    Blocks(dst, n, [&](int i) {
        __m256i c = Load(src + i);
        __m256i cr = Div255(_mm256_mullo_epi16(_mm256_srli_epi16(c, 11), tr));
        __m256i cg = Div255(_mm256_mullo_epi16(_mm256_and_si256(_mm256_srli_epi16(c, 5), Set16(0x3F)), tg));
        __m256i cb = Div255(_mm256_mullo_epi16(_mm256_and_si256(c, Set16(0x1F)), tb));
        return _mm256_or_si256(_mm256_or_si256(_mm256_slli_epi16(cr, 11), _mm256_slli_epi16(cg, 5)), cb);
    });
}

// Copies a run as CopyPixels does, by 32-byte moves.
inline void Copy(uint16_t* dst, const uint16_t* src, int n) {
    auto move32 = [&](int at) { Store(dst + at, Load(src + at)); };   // pixels at .. at + 15
    if (n < 16) return CopyPixels(dst, src, n);
    if (n <= 32) {
        move32(0);
        move32(n - 16);
    } else if (n <= 128) {
        for (int i = 0; i < n - 16; i += 16) move32(i);
        move32(n - 16);
    } else {
        std::memcpy(dst, src, size_t(n) * sizeof(uint16_t));
    }
}

void DrawSpans(const SpanWalk& walk) { WalkSpans(walk, Copy, MixAlpha); }

}  // namespace

const BlitKernels kAvx2Kernels{"avx2", MixConstant, MixAlpha, Tint, DrawSpans};

}  // namespace kit

#if defined(__clang__)
#pragma clang attribute pop
#else
#pragma GCC pop_options
#endif
