// Inside the kit: the 640 x 480 RGB565 frame scaled to the picture's size in
// one pass on the processor, in 32-bit XRGB, with the look of presenter.h
// (exact squares at whole multiples, at most one blended pixel between
// enlarged pixels elsewhere). For renderers that draw on the processor
// anyway, where one pass of our own costs a fraction of the renderer's two.
#pragma once
#include <cstdint>
#include <vector>

#include "platform/video/scaling.h"
#include "platform/video/sharp_scaler_kernels.h"

namespace kit {

class SharpScaler {
public:
    // Scales with the fastest kernels the processor runs, or with these.
    SharpScaler();
    explicit SharpScaler(const SharpKernels& kernels);

    // The output size the next Scale calls write; plans once per size.
    void Resize(int width, int height);
    int Width() const { return width_; }
    int Height() const { return height_; }

    // Writes Width() x Height() pixels (pitch in bytes) from the RGB565
    // frame (pitch in bytes). Each frame row is widened once; rows that
    // repeat it are copies, and a blended row mixes two widened rows.
    void Scale(const uint16_t* frame, int frame_pitch, uint32_t* out, int out_pitch) const;

private:
    // Frame row `row` in XRGB, widened to the output's width into `out`.
    void WidenRow(const uint16_t* frame_row, uint32_t* out) const;

    const SharpKernels* kernels_;
    int width_ = 0, height_ = 0;
    SharpAxis rows_;
    WidenPlan columns_;
    mutable std::vector<uint32_t> frame_row_;     // one frame row in XRGB, padded for eight-pixel loads
    mutable std::vector<uint32_t> spare_rows_;    // two widened rows, copied into the output
};

}  // namespace kit
