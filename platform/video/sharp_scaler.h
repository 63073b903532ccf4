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
    // Where `out` still holds what the last call wrote into it, at this
    // size (`out_kept`), only the output pixels of frame pixels that changed
    // since are written: the same pixels for a fraction of the work, since
    // most of a frame stays as it was (all of it on the title; in a match
    // the ball, the paddles and what they hit). Per changed frame row, the
    // columns from its first changed pixel to its last, which is all of the
    // row that is widened. The output rows `rewrite` are written whole all
    // the same.
    using Rows = Span;   // output rows from `begin` to `end` (past the last)
    void Scale(const uint16_t* frame, int frame_pitch, uint32_t* out, int out_pitch, bool out_kept = false,
               Rows rewrite = {0, 0});

    // Output pixels: rows from `top` to `bottom`, columns from `left` to
    // `right` (each past the last).
    struct Area { int top, bottom, left, right; };
    // What the last Scale wrote, top to bottom: the smallest rectangles
    // around each run of written rows.
    const std::vector<Area>& AreasWritten() const { return written_; }

private:
    // Frame columns, or output columns; empty where the row is unchanged.
    using Columns = Span;
    void NoteWritten(int first_row, int rows, Columns columns);
    // Frame row `row` widened to the output's width, in one of two spare
    // rows: the output columns of its frame columns `row_widened_` (widened
    // once per call however often it is asked for).
    const uint32_t* Widened(const uint16_t* frame, int frame_pitch, int row);
    // Notes which frame rows differ from the last frame and keeps them.
    void CompareWithLastFrame(const uint16_t* frame, int frame_pitch, bool compare);

    const SharpKernels* kernels_;
    int width_ = 0, height_ = 0;
    SharpAxis rows_;
    WidenPlan columns_;
    std::vector<uint32_t> frame_row_;     // one frame row in XRGB, padded for eight-pixel loads
    std::vector<uint32_t> spare_rows_;    // two widened rows, copied into the output
    int spare_holds_[2] = {-1, -1};       // the frame row each spare row holds
    std::vector<uint16_t> last_frame_;    // the frame of the last call, and whether there was one
    bool last_frame_kept_ = false;
    std::vector<Columns> row_changed_;    // per frame row, in this call
    std::vector<Columns> row_widened_;    // per frame row: its changes and those it blends with
    std::vector<Area> written_;
};

}  // namespace kit
