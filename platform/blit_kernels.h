// The blitter's pixel loops, one set per instruction set, chosen once at run
// time: the package is built for baseline x86-64 (SSE2), and wider sets run
// only where the processor has them. Every set computes exactly what
// BlendPixel computes (blit.h); the scalar helpers below are that arithmetic.
#pragma once
#include <cstdint>
#include <vector>

#include "platform/blit.h"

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
};

// Portable loops, the fallback everywhere.
extern const BlitKernels kScalarKernels;
#if defined(__x86_64__)
extern const BlitKernels kSse2Kernels;   // needs SSE2
extern const BlitKernels kAvx2Kernels;   // needs AVX2
#endif

// The fastest set this processor runs, chosen on first use.
const BlitKernels& ActiveKernels();
// Every set this processor runs, slowest first (for the tests).
std::vector<const BlitKernels*> RunnableKernels();

}  // namespace kit
