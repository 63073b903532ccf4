// The portable kernel set and the choice of set at run time.
#include "platform/blit_kernels.h"

namespace kit {

namespace {

// Holds a plain per-pixel loop for each entry of the kernel table and picks the table the program
// blits with. The mix and tint loops apply the shared scalar helpers one pixel at a time, and the
// span walker copies or blends whole runs through them. The list of runnable sets is built by
// asking the processor, and its last entry becomes the active set.
void MixConstantScalar(uint16_t* dst, const uint16_t* src, int n, unsigned a) {
    for (int i = 0; i < n; ++i) dst[i] = MixScalar(dst[i], src[i], a);
}

void MixAlphaScalar(uint16_t* dst, const uint16_t* src, const uint8_t* alpha, int n, unsigned level) {
    for (int i = 0; i < n; ++i) dst[i] = MixScalar(dst[i], src[i], Div255Round(alpha[i] * level));
}

void TintScalarRun(uint16_t* dst, const uint16_t* src, int n, uint8_t r, uint8_t g, uint8_t b) {
    for (int i = 0; i < n; ++i) dst[i] = TintScalar(src[i], r, g, b);
}

void DrawSpansScalar(const SpanWalk& walk) {
    const SpanWalk w = walk;
    for (const Span* s = w.begin; s < w.end; ++s) {
        size_t row = s->row, x = s->x;
        // The origin may be negative when the image starts above or left of the surface, so
        // offsets are summed before the pointer is formed: origin -1275, pitch 640, row 2, x 0
        // gives pixel 5.
        uint16_t* dst = w.surface + (w.origin + ptrdiff_t(row * w.pitch + x));
        const uint16_t* src = w.colors + row * w.color_stride + x;
        if (s->kind == Span::Opaque) std::memcpy(dst, src, size_t(s->length) * sizeof(uint16_t));
        else MixAlphaScalar(dst, src, w.alpha + row * w.alpha_stride + x, s->length, 255);
    }
}

}  // namespace

const BlitKernels kScalarKernels{"scalar", MixConstantScalar, MixAlphaScalar, TintScalarRun, DrawSpansScalar};

// Order matters: ActiveKernels takes the last entry, so a faster set must be appended after the
// slower ones.
std::vector<const BlitKernels*> RunnableKernels() {
    std::vector<const BlitKernels*> sets{&kScalarKernels};
#if defined(__x86_64__)
    sets.push_back(&kSse2Kernels);   // part of every x86-64 processor
    if (__builtin_cpu_supports("avx2")) sets.push_back(&kAvx2Kernels);
    if (__builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw") && __builtin_cpu_supports("avx512vl"))
        sets.push_back(&kAvx512Kernels);
#endif
    return sets;
}

const BlitKernels& ActiveKernels() {
    static const BlitKernels* const chosen = RunnableKernels().back();
    return *chosen;
}

}  // namespace kit
