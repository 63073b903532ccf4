// The blitter's pixel loops, one set per instruction set, chosen once at run
// time: the package is built for baseline x86-64 (SSE2), and wider sets run
// only where the processor has them. Every set computes exactly what
// BlendPixel computes (blit.h); the scalar helpers below are that arithmetic.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "platform/draw/blit.h"

namespace kit {

inline unsigned Red(uint16_t c) { return c >> 11; }
inline unsigned Green(uint16_t c) { return (c >> 5) & 0x3F; }
inline unsigned Blue(uint16_t c) { return c & 0x1F; }

inline uint16_t TintScalar(uint16_t c, unsigned tr, unsigned tg, unsigned tb) {
    return uint16_t(Div255Round(Red(c) * tr) << 11 | Div255Round(Green(c) * tg) << 5 | Div255Round(Blue(c) * tb));
}

inline uint16_t MixScalar(uint16_t dst, uint16_t src, unsigned a) {
    unsigned ia = 255 - a;
    return uint16_t(Div255Round(Red(src) * a + Red(dst) * ia) << 11 |
                    Div255Round(Green(src) * a + Green(dst) * ia) << 5 |
                    Div255Round(Blue(src) * a + Blue(dst) * ia));
}

// Copies a run of pixels with SSE2. Runs up to 64 pixels (the spans of keyed pictures
// and sprites) are copied inline by 16-byte moves, the last ones overlapping
// the ones before, which costs less than a call per run; longer rows go to
// memcpy.
inline void CopyPixels(uint16_t* dst, const uint16_t* src, int n) {
#if defined(__SSE2__)
    auto move16 = [&](int at) {   // pixels at .. at + 7
        _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + at), _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + at)));
    };
    if (n >= 8) {
        if (n <= 16) {
            move16(0);
            move16(n - 8);
        } else if (n <= 32) {
            move16(0);
            move16(8);
            move16(n - 16);
            move16(n - 8);
        } else if (n <= 64) {
            for (int i = 0; i < n - 8; i += 8) move16(i);
            move16(n - 8);
        } else {
            std::memcpy(dst, src, size_t(n) * sizeof(uint16_t));
        }
        return;
    }
    if (n >= 4) {   // two overlapping 8-byte moves
        uint64_t head, tail;
        std::memcpy(&head, src, 8);
        std::memcpy(&tail, src + n - 4, 8);
        std::memcpy(dst, &head, 8);
        std::memcpy(dst + n - 4, &tail, 8);
        return;
    }
    for (int i = 0; i < n; ++i) dst[i] = src[i];
#else
    std::memcpy(dst, src, size_t(n) * sizeof(uint16_t));
#endif
}

// The spans of an image lying on the screen across its whole width, drawn
// one after the other as they stand.
struct SpanWalk {
    uint16_t* surface;
    ptrdiff_t origin;   // screen index of the image's top-left corner, maybe above the screen
    size_t pitch;
    const uint16_t* colors;   // the image's top-left pixel
    size_t color_stride;
    const uint8_t* alpha;
    size_t alpha_stride;
    const Span* begin;
    const Span* end;
};

// One instruction set's loops. Runs may be of any length, 0 included, and
// need no alignment.
struct BlitKernels {
    const char* name;
    // dst[i] = mix of dst[i] and src[i] at one alpha `a` (0..255).
    void (*mix_constant)(uint16_t* dst, const uint16_t* src, int n, unsigned a);
    // dst[i] = mix of dst[i] and src[i] at alpha[i] scaled by `level`
    // (0..255; 255 leaves the alpha as it is).
    void (*mix_alpha)(uint16_t* dst, const uint16_t* src, const uint8_t* alpha, int n, unsigned level);
    // dst[i] = src[i] with each channel multiplied by its tint (0..255).
    void (*tint)(uint16_t* dst, const uint16_t* src, int n, uint8_t r, uint8_t g, uint8_t b);
    // The walk's spans at level 255, untinted: opaque ones copied, partial
    // ones blended at their alpha. One call for a whole image, so that the
    // spans of keyed pictures and sprites cost no call each.
    void (*draw_spans)(const SpanWalk& walk);
};

// Portable loops, the fallback everywhere.
extern const BlitKernels kScalarKernels;
#if defined(__x86_64__)
extern const BlitKernels kSse2Kernels;   // needs SSE2
extern const BlitKernels kAvx2Kernels;   // needs AVX2
extern const BlitKernels kAvx512Kernels;   // needs AVX-512 F, BW and VL
#endif

// The fastest set this processor runs, chosen on first use.
const BlitKernels& ActiveKernels();
// Every set this processor runs, slowest first (for the tests).
std::vector<const BlitKernels*> RunnableKernels();

}  // namespace kit
