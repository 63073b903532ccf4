// The portable kernel set and the choice of set at run time.
#include "platform/draw/blit_kernels.h"
#include "platform/draw/blit_span_walk.h"

namespace kit {

namespace {

// `a` must stay within 0..255, since MixScalar forms 255 - a in unsigned arithmetic and a larger
// value would wrap.
void MixConstantScalar(uint16_t* dst, const uint16_t* src, int n, unsigned a) {
    for (int i = 0; i < n; ++i) dst[i] = MixScalar(dst[i], src[i], a);
}

void MixAlphaScalar(uint16_t* dst, const uint16_t* src, const uint8_t* alpha, int n, unsigned level) {
    // The product is at most 255 * 255 = 65025, inside Div255Round's exact range. Alpha 128 at
    // level 128 gives 16384, hence 64; level 255 returns the alpha unchanged.
    for (int i = 0; i < n; ++i) dst[i] = MixScalar(dst[i], src[i], Div255Round(alpha[i] * level));
}

void TintScalarRun(uint16_t* dst, const uint16_t* src, int n, uint8_t r, uint8_t g, uint8_t b) {
    for (int i = 0; i < n; ++i) dst[i] = TintScalar(src[i], r, g, b);
}

void CopyScalar(uint16_t* dst, const uint16_t* src, int n) { std::memcpy(dst, src, size_t(n) * sizeof(uint16_t)); }

void DrawSpansScalar(const SpanWalk& walk) { WalkSpans(walk, CopyScalar, MixAlphaScalar); }

}  // namespace

const BlitKernels kScalarKernels{"scalar", MixConstantScalar, MixAlphaScalar, TintScalarRun, DrawSpansScalar};

// Order matters: ActiveKernels takes the last entry, so a faster set must be appended after the
// slower ones.
std::vector<const BlitKernels*> RunnableKernels() {
    std::vector<const BlitKernels*> sets{&kScalarKernels};
#if defined(__x86_64__)
    sets.push_back(&kSse2Kernels);   // part of every x86-64 processor
    if (__builtin_cpu_supports("avx2")) sets.push_back(&kAvx2Kernels);
    // All three features are tested because blit_avx512.cpp is compiled for all three; lacking
    // one, the processor could fault on an illegal instruction.
    if (__builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw") && __builtin_cpu_supports("avx512vl"))
        sets.push_back(&kAvx512Kernels);
#endif
    return sets;
}

const BlitKernels& ActiveKernels() {
    // The list is a temporary, but its pointers refer to namespace-scope objects and stay valid.
    // The scalar entry keeps back() from meeting an empty list.
    static const BlitKernels* const chosen = RunnableKernels().back();
    return *chosen;
}

}  // namespace kit
