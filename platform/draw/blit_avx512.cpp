// The kernels in AVX-512 (F, BW and VL), thirty-two pixels per step, built
// like the AVX2 ones (blit_avx2.cpp: one multiply-add per channel) and run
// only where the processor has them. Masked loads and stores take the end of
// a blended run, so that there is no narrower tail, and three-input logic
// joins the channels in fewer instructions.
#include <immintrin.h>

#include <cstring>

#include "platform/draw/blit_kernels.h"

// Only what follows is compiled for AVX-512; the inline functions of the
// headers above stay baseline code (blit_span_walk.h, included below, is this
// file's own copy).
#if defined(__clang__)
#pragma clang attribute push(__attribute__((target("avx512f,avx512bw,avx512vl"))), apply_to = function)
#else
#pragma GCC push_options
#pragma GCC target("avx512f,avx512bw,avx512vl")
#endif

#include "platform/draw/blit_span_walk.h"

namespace kit {

namespace {

constexpr int kStep = 32;

// The first `n` (0 .. 32) lanes.
inline __mmask32 First(int n) { return n >= kStep ? ~__mmask32(0) : __mmask32((1u << n) - 1); }

inline __m512i Load(const uint16_t* p, __mmask32 m) { return _mm512_maskz_loadu_epi16(m, p); }
inline void Store(uint16_t* p, __m512i v, __mmask32 m) { _mm512_mask_storeu_epi16(p, m, v); }
inline __m512i Set16(int v) { return _mm512_set1_epi16(short(v)); }

// Three-input logic: the immediate is the truth table of A, B and C taken as
// 0xF0, 0xCC and 0xAA.
constexpr int kAOrBAndC = 0xF8;   // a | (b & c)
constexpr int kAOrBOrC = 0xFE;    // a | b | c

// Div255Round in 16-bit lanes, as ((x + 128) * 257) >> 16 (see blit_sse2.cpp).
inline __m512i Div255(__m512i x) { return _mm512_mulhi_epu16(_mm512_add_epi16(x, Set16(128)), Set16(257)); }

inline __m512i Join(__m512i r, __m512i g, __m512i b) {
    return _mm512_ternarylogic_epi32(_mm512_slli_epi16(r, 11), _mm512_slli_epi16(g, 5), b, kAOrBOrC);
}

// `weights` holds (a, 255 - a) as the low and high byte of each lane.
inline __m512i Mix(__m512i d, __m512i s, __m512i weights) {
    // Source channel in the low byte of each lane, destination in the high.
    __m512i r = _mm512_ternarylogic_epi32(_mm512_srli_epi16(s, 11), _mm512_srli_epi16(d, 3), Set16(0x1F00), kAOrBAndC);
    __m512i g = _mm512_ternarylogic_epi32(_mm512_and_si512(_mm512_srli_epi16(s, 5), Set16(0x3F)), _mm512_slli_epi16(d, 3),
                                          Set16(0x3F00), kAOrBAndC);
    __m512i b = _mm512_ternarylogic_epi32(_mm512_and_si512(s, Set16(0x1F)), _mm512_slli_epi16(d, 8), Set16(0x1F00),
                                          kAOrBAndC);
    return Join(Div255(_mm512_maddubs_epi16(weights, r)), Div255(_mm512_maddubs_epi16(weights, g)),
                Div255(_mm512_maddubs_epi16(weights, b)));
}

// (a, 255 - a) byte pairs from alphas in 16-bit lanes: a + 256 * (255 - a).
inline __m512i Weights(__m512i a) { return _mm512_sub_epi16(Set16(0xFF00), _mm512_mullo_epi16(a, Set16(255))); }

// Runs `block(i, mask)` over the run, the last step masked to its end.
template <typename Block>
inline void Blocks(int n, Block block) {
    for (int i = 0; i < n; i += kStep) block(i, First(n - i));
}

void MixConstant(uint16_t* dst, const uint16_t* src, int n, unsigned a) {
    const __m512i weights = Weights(Set16(int(a)));
    Blocks(n, [&](int i, __mmask32 m) { Store(dst + i, Mix(Load(dst + i, m), Load(src + i, m), weights), m); });
}

template <bool kLevel>
void MixAlphaRun(uint16_t* dst, const uint16_t* src, const uint8_t* alpha, int n, unsigned level) {
    const __m512i lv = Set16(int(level));
    Blocks(n, [&](int i, __mmask32 m) {
        __m512i a = _mm512_cvtepu8_epi16(_mm256_maskz_loadu_epi8(m, alpha + i));
        if constexpr (kLevel) a = Div255(_mm512_mullo_epi16(a, lv));
        Store(dst + i, Mix(Load(dst + i, m), Load(src + i, m), Weights(a)), m);
    });
}

void MixAlpha(uint16_t* dst, const uint16_t* src, const uint8_t* alpha, int n, unsigned level) {
    if (level == 255) MixAlphaRun<false>(dst, src, alpha, n, level);
    else MixAlphaRun<true>(dst, src, alpha, n, level);
}

void Tint(uint16_t* dst, const uint16_t* src, int n, uint8_t r, uint8_t g, uint8_t b) {
    const __m512i tr = Set16(r), tg = Set16(g), tb = Set16(b);
    Blocks(n, [&](int i, __mmask32 m) {
        __m512i c = Load(src + i, m);
        __m512i cr = Div255(_mm512_mullo_epi16(_mm512_srli_epi16(c, 11), tr));
        __m512i cg = Div255(_mm512_mullo_epi16(_mm512_and_si512(_mm512_srli_epi16(c, 5), Set16(0x3F)), tg));
        __m512i cb = Div255(_mm512_mullo_epi16(_mm512_and_si512(c, Set16(0x1F)), tb));
        Store(dst + i, Join(cr, cg, cb), m);
    });
}

// Copies a run by unmasked moves, the last one overlapping the one before (a
// masked store costs more than a second store here); long rows go to memcpy.
inline void Copy(uint16_t* dst, const uint16_t* src, int n) {
    auto move32 = [&](int at) {   // pixels at .. at + 15
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst + at), _mm256_loadu_si256(reinterpret_cast<const __m256i*>(src + at)));
    };
    auto move64 = [&](int at) { _mm512_storeu_si512(dst + at, _mm512_loadu_si512(src + at)); };   // at .. at + 31
    if (n < 16) return CopyPixels(dst, src, n);
    if (n <= 32) {
        move32(0);
        move32(n - 16);
    } else if (n <= 64) {
        move64(0);
        move64(n - 32);
    } else if (n <= 256) {
        for (int i = 0; i < n - 32; i += 32) move64(i);
        move64(n - 32);
    } else {
        std::memcpy(dst, src, size_t(n) * sizeof(uint16_t));
    }
}

void DrawSpans(const SpanWalk& walk) { WalkSpans(walk, Copy, MixAlpha); }

}  // namespace

const BlitKernels kAvx512Kernels{"avx512", MixConstant, MixAlpha, Tint, DrawSpans};

}  // namespace kit

#if defined(__clang__)
#pragma clang attribute pop
#else
#pragma GCC pop_options
#endif
