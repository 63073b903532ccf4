// The sharp scaler's kernels in AVX2, compiled for AVX2 whatever the target
// of the rest of the build and run only where the processor has it
// (RunnableSharpKernels). A row is widened eight output pixels at a time:
// one load of the eight frame pixels they come from, two permutes that put
// each lane's pixel and its neighbour in place, and, where the row blends
// at all, one mix of the two, exactly as the portable kernels mix (16-bit lanes:
// from * 64 plus the high half of (to - from) * 128 * weight * 8, rounded
// to a step).
#include <immintrin.h>

#include "platform/video/sharp_scaler_kernels.h"

#if defined(__clang__)
#pragma clang attribute push(__attribute__((target("avx2"))), apply_to = function)
#else
#pragma GCC push_options
#pragma GCC target("avx2")
#endif

namespace kit {

namespace {

inline __m256i Load(const void* p) { return _mm256_loadu_si256(static_cast<const __m256i*>(p)); }
inline void Store(void* p, __m256i v) { _mm256_storeu_si256(static_cast<__m256i*>(p), v); }

inline __m256i MixLanes(__m256i from, __m256i to, __m256i weights) {
    const __m256i change = _mm256_mulhi_epi16(_mm256_slli_epi16(_mm256_sub_epi16(to, from), 7), weights);
    return _mm256_srli_epi16(_mm256_add_epi16(_mm256_add_epi16(_mm256_slli_epi16(from, 6), change),
                                              _mm256_set1_epi16(32)),
                             6);
}

// Eight pixels mixed, each by its own weight (in both 16-bit halves of its
// 32-bit lane). Unpacking to 16-bit lanes takes pixels 0, 1, 4, 5 (low) and
// 2, 3, 6, 7 (high), and so do the weights unpacked against themselves.
inline __m256i MixPixels(__m256i from, __m256i to, __m256i weights) {
    const __m256i zero = _mm256_setzero_si256();
    const __m256i low = MixLanes(_mm256_unpacklo_epi8(from, zero), _mm256_unpacklo_epi8(to, zero),
                                 _mm256_unpacklo_epi32(weights, weights));
    const __m256i high = MixLanes(_mm256_unpackhi_epi8(from, zero), _mm256_unpackhi_epi8(to, zero),
                                  _mm256_unpackhi_epi32(weights, weights));
    return _mm256_packus_epi16(low, high);
}

void WidenByGroups(const uint32_t* frame_row, const WidenPlan& plan, Span pixels, uint32_t* out) {
    // The groups that hold the pixels' output columns.
    const Span columns = OutputColumns(plan, pixels);
    const size_t first_group = static_cast<size_t>(columns.begin) / 8;
    const size_t end_group = (static_cast<size_t>(columns.end) + 7) / 8;
    const int32_t* first = plan.group_first.data();
    const int32_t* lanes = plan.group_lanes.data();
    if (!plan.groups_blend) {
        // Whole multiples: copies only.
        for (size_t g = first_group; g < end_group; ++g)
            Store(out + 8 * g, _mm256_permutevar8x32_epi32(Load(frame_row + first[g]), Load(lanes + 8 * g)));
        return;
    }
    const int32_t* weights = plan.group_weights.data();
    const __m256i one = _mm256_set1_epi32(1);
    for (size_t g = first_group; g < end_group; ++g) {
        const __m256i eight = Load(frame_row + first[g]);
        const __m256i lane = Load(lanes + 8 * g);
        // A lane that copies takes no part of its neighbour, which may be
        // any pixel (the permute wraps lane 8 to 0).
        const __m256i from = _mm256_permutevar8x32_epi32(eight, lane);
        const __m256i to = _mm256_permutevar8x32_epi32(eight, _mm256_add_epi32(lane, one));
        Store(out + 8 * g, MixPixels(from, to, Load(weights + 8 * g)));
    }
}

void MixRows(const uint32_t* a, const uint32_t* b, uint32_t weight, uint32_t* out, int width) {
    const uint32_t lanes = weight << 3;
    const __m256i weights = _mm256_set1_epi32(static_cast<int>(lanes | lanes << 16));
    int x = 0;
    for (; x + 8 <= width; x += 8) Store(out + x, MixPixels(Load(a + x), Load(b + x), weights));
    MixRowsPortable(a + x, b + x, weight, out + x, width - x);
}

}  // namespace

const SharpKernels kAvx2SharpKernels{"avx2", WidenByRuns, WidenByGroups, MixRows};

}  // namespace kit

#if defined(__clang__)
#pragma clang attribute pop
#else
#pragma GCC pop_options
#endif
