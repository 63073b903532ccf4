// The walk over a SpanWalk's spans (blit_kernels.h), shared by the kernel
// sets. Each kernel file includes it after choosing its instruction set, and
// it has internal linkage, so that every set gets its own copy compiled for
// its own instructions, with its copy and blend inlined into it.
#pragma once
#include "platform/draw/blit_kernels.h"

namespace kit {
namespace {

// Opaque spans through `copy(dst, src, n)`, partial ones through
// `mix_alpha(dst, src, alpha, n, 255)`.
template <typename Copy, typename MixAlpha>
inline void WalkSpans(const SpanWalk& walk, Copy copy, MixAlpha mix_alpha) {
    // The walk in locals: the vector stores may alias anything, and would
    // otherwise have its fields read again for every span.
    const SpanWalk w = walk;
    for (const Span* s = w.begin; s < w.end; ++s) {
        size_t row = s->row, x = s->x;
        uint16_t* dst = w.surface + (w.origin + ptrdiff_t(row * w.pitch + x));
        const uint16_t* src = w.colors + row * w.color_stride + x;
        if (s->kind == Span::Opaque) copy(dst, src, s->length);
        else mix_alpha(dst, src, w.alpha + row * w.alpha_stride + x, s->length, 255u);
    }
}

}  // namespace
}  // namespace kit
