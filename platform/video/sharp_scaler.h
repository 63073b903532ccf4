// Inside the kit: the 640 x 480 frame, in 32-bit XRGB pixels, scaled to the
// picture's size in one pass on the processor, with the look of presenter.h
// (exact squares at whole multiples, at most one blended pixel between
// enlarged pixels elsewhere). For renderers that draw on the
// processor anyway, where one pass of our own costs a fraction of the
// renderer's two.
#pragma once
#include <cstdint>
#include <vector>

#include "platform/video/scaling.h"

namespace kit {

class SharpScaler {
public:
    // The output size the next Scale calls write; plans once per size.
    void Resize(int width, int height);
    int Width() const { return width_; }
    int Height() const { return height_; }

    // Writes Width() x Height() pixels (pitch in bytes) from the frame
    // (pitch in bytes). Each frame row is widened once; rows that repeat it
    // are copies, and a blended row mixes two widened rows.
    void Scale(const uint32_t* frame, int frame_pitch, uint32_t* out, int out_pitch) const;

private:
    // A frame row widened to the output's width, into `out`.
    void WidenRow(const uint32_t* frame_row, uint32_t* out) const;

    // An output pixel of a row that mixes frame pixels `from` and from + 1.
    struct Blend { uint16_t x, from, weight; };

    int width_ = 0, height_ = 0;
    SharpAxis rows_, columns_;
    std::vector<Blend> column_blends_;
    std::vector<int16_t> column_weights_;   // per blend, its weight in four lanes
    std::vector<uint16_t> column_start_;    // per frame pixel, the output column its run starts at
    int four_wide_pixels_ = 0;              // frame pixels from the left whose runs are stored four at a time
    mutable std::vector<uint32_t> spare_rows_;   // two widened rows, copied into the output
};

}  // namespace kit
