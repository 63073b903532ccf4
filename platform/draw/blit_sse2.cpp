// The kernels in SSE2, which every x86-64 processor has: eight pixels per
// step, each channel in its own 16-bit lanes.
#include <emmintrin.h>

#include <cstring>

#include "platform/draw/blit_kernels.h"
#include "platform/draw/blit_span_walk.h"

namespace kit {

namespace {

constexpr int kStep = 8;

inline __m128i Load(const uint16_t* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); }
inline void Store(uint16_t* p, __m128i v) { _mm_storeu_si128(reinterpret_cast<__m128i*>(p), v); }

// Div255Round in 16-bit lanes: ((x + 128) * 257) >> 16 is the same value as
// ((x + 128) + ((x + 128) >> 8)) >> 8 for every x the blends produce, in two
// instructions instead of four.
inline __m128i Div255(__m128i x) { return _mm_mulhi_epu16(_mm_add_epi16(x, _mm_set1_epi16(128)), _mm_set1_epi16(257)); }

struct Channels { __m128i r, g, b; };

inline Channels Split(__m128i c) {
    return {_mm_srli_epi16(c, 11), _mm_and_si128(_mm_srli_epi16(c, 5), _mm_set1_epi16(0x3F)),
            _mm_and_si128(c, _mm_set1_epi16(0x1F))};
}
inline __m128i Join(const Channels& c) {
    return _mm_or_si128(_mm_or_si128(_mm_slli_epi16(c.r, 11), _mm_slli_epi16(c.g, 5)), c.b);
}

inline __m128i Mix(__m128i d, __m128i s, __m128i a) {
    Channels sc = Split(s), dc = Split(d);
    __m128i ia = _mm_sub_epi16(_mm_set1_epi16(255), a);
    return Join({Div255(_mm_add_epi16(_mm_mullo_epi16(sc.r, a), _mm_mullo_epi16(dc.r, ia))),
                 Div255(_mm_add_epi16(_mm_mullo_epi16(sc.g, a), _mm_mullo_epi16(dc.g, ia))),
                 Div255(_mm_add_epi16(_mm_mullo_epi16(sc.b, a), _mm_mullo_epi16(dc.b, ia)))});
}

// Runs `block(i)` (the result for pixels i .. i+7, from memory as it was
// before the run) over a run of at least kStep pixels. The last block, which
// may overlap the one before it, is worked out first and stored last, so that
// no pixel is blended twice.
template <typename Block>
inline void Blocks(uint16_t* dst, int n, Block block) {
    __m128i last = block(n - kStep);
    for (int i = 0; i < n - kStep; i += kStep) Store(dst + i, block(i));
    Store(dst + n - kStep, last);
}

void MixConstant(uint16_t* dst, const uint16_t* src, int n, unsigned a) {
    if (n < kStep) {   // through a full step on copies
        uint16_t d[kStep] = {}, s[kStep] = {};
        std::memcpy(d, dst, size_t(n) * 2);
        std::memcpy(s, src, size_t(n) * 2);
        MixConstant(d, s, kStep, a);
        std::memcpy(dst, d, size_t(n) * 2);
        return;
    }
    const __m128i av = _mm_set1_epi16(short(a));
    Blocks(dst, n, [&](int i) { return Mix(Load(dst + i), Load(src + i), av); });
}

template <bool kLevel>
void MixAlphaRun(uint16_t* dst, const uint16_t* src, const uint8_t* alpha, int n, unsigned level) {
    const __m128i lv = _mm_set1_epi16(short(level));
    Blocks(dst, n, [&](int i) {
        __m128i a = _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(alpha + i)), _mm_setzero_si128());
        if constexpr (kLevel) a = Div255(_mm_mullo_epi16(a, lv));
        return Mix(Load(dst + i), Load(src + i), a);
    });
}

void MixAlpha(uint16_t* dst, const uint16_t* src, const uint8_t* alpha, int n, unsigned level) {
    if (n < kStep) {
        uint16_t d[kStep] = {}, s[kStep] = {};
        uint8_t a[kStep] = {};
        std::memcpy(d, dst, size_t(n) * 2);
        std::memcpy(s, src, size_t(n) * 2);
        std::memcpy(a, alpha, size_t(n));
        MixAlpha(d, s, a, kStep, level);
        std::memcpy(dst, d, size_t(n) * 2);
        return;
    }
    if (level == 255) MixAlphaRun<false>(dst, src, alpha, n, level);
    else MixAlphaRun<true>(dst, src, alpha, n, level);
}

void Tint(uint16_t* dst, const uint16_t* src, int n, uint8_t r, uint8_t g, uint8_t b) {
    if (n < kStep) {
        uint16_t d[kStep] = {}, s[kStep] = {};
        std::memcpy(s, src, size_t(n) * 2);
        Tint(d, s, kStep, r, g, b);
        std::memcpy(dst, d, size_t(n) * 2);
        return;
    }
    const __m128i tr = _mm_set1_epi16(r), tg = _mm_set1_epi16(g), tb = _mm_set1_epi16(b);
    Blocks(dst, n, [&](int i) {
        Channels c = Split(Load(src + i));
        return Join({Div255(_mm_mullo_epi16(c.r, tr)), Div255(_mm_mullo_epi16(c.g, tg)), Div255(_mm_mullo_epi16(c.b, tb))});
    });
}

void DrawSpans(const SpanWalk& walk) { WalkSpans(walk, CopyPixels, MixAlpha); }

}  // namespace

const BlitKernels kSse2Kernels{"sse2", MixConstant, MixAlpha, Tint, DrawSpans};

}  // namespace kit
