// Inside the kit: the plan the sharp scaler (sharp_scaler.h) follows to
// widen a frame row to the output's width, and its kernels, in sets for
// the processor at hand: portable code (with SSE2 where the build targets
// it), and AVX2, compiled for it whatever the build's target and run only
// where the processor has it.
#pragma once
#include <cstdint>
#include <vector>

#include "platform/video/scaling.h"

namespace kit {

// Widening a row, two ways. Output pixel x is either a copy of one frame
// pixel or a mix of two neighbours, weight / kBlendSteps of the way.
struct WidenPlan {
    int width = 0;
    SharpAxis axis;

    // By runs: frame pixel p fills axis.repeats[p] pixels from column
    // run_start[p]; then the blended pixels are mixed in.
    struct Blend { uint16_t x, from, weight; };
    std::vector<uint16_t> run_start;
    int four_wide_pixels = 0;           // frame pixels from the left whose runs may be stored four at a time
    std::vector<Blend> blends;
    std::vector<int16_t> blend_weights;   // per blend, its weight * 8 in four 16-bit lanes

    // By groups of eight output pixels, each made from the eight frame
    // pixels from group_first[g] on: lane l takes pixel group_first[g] +
    // group_lanes[8 g + l] and mixes it with the next by its weight. Empty
    // where a group would need more than eight frame pixels (outputs under
    // about 1.15 times the frame's width).
    std::vector<int32_t> group_first;
    std::vector<int32_t> group_lanes;
    std::vector<int32_t> group_weights;   // weight * 8 in both 16-bit halves; 0 copies
    bool groups_blend = false;            // whether any group mixes at all
};

// Plans a row of `width` output pixels (at least 1) from the frame's 640.
WidenPlan PlanWiden(int width);

// Pixels of a row, or rows, from `begin` to `end` (past the last).
struct Span {
    int begin, end;
    bool Empty() const { return end <= begin; }
};

// The output columns made from frame pixels `pixels` (not empty): their
// runs and the blended pixels on either side of them. Those mix with the
// pixels just outside, so widening them reads frame pixels from
// `pixels.begin` - 1 to `pixels.end`, where the row has them.
Span OutputColumns(const WidenPlan& plan, Span pixels);

// A frame row in XRGB, readable up to 8 pixels past its 640, widened into
// `out`, writable up to the plan's width rounded up to a multiple of 8: the
// output columns of frame pixels `pixels`, from the frame pixels they read
// (a change in a row needs only its own columns widened). Other columns of
// `out` may be written with anything.
using WidenFunction = void (*)(const uint32_t* frame_row, const WidenPlan& plan, Span pixels, uint32_t* out);
// Two widened rows mixed, weight / kBlendSteps of the way from a to b.
using MixRowsFunction = void (*)(const uint32_t* a, const uint32_t* b, uint32_t weight, uint32_t* out, int width);

struct SharpKernels {
    const char* name;
    WidenFunction widen_by_runs;
    WidenFunction widen_by_groups;   // null where the set has none
    MixRowsFunction mix_rows;
};

// The portable widening by runs, which every set falls back on.
void WidenByRuns(const uint32_t* frame_row, const WidenPlan& plan, Span pixels, uint32_t* out);
// The portable mix, for what a wider kernel leaves at a row's end.
void MixRowsPortable(const uint32_t* a, const uint32_t* b, uint32_t weight, uint32_t* out, int width);

extern const SharpKernels kPortableSharpKernels;
#if defined(__x86_64__)
extern const SharpKernels kAvx2SharpKernels;
#endif

// The sets this processor runs, the portable one first and the fastest last.
std::vector<const SharpKernels*> RunnableSharpKernels();
const SharpKernels& FastestSharpKernels();

}  // namespace kit
