// Fitting the 640 x 480 picture to windows and screens of any size.
#include "platform/video/scaling.h"

#include <algorithm>
#include <cstdint>

namespace kit {

int WindowScale(int usable_width, int usable_height) {
    const int across = usable_width / kPictureWidth;
    const int down = (usable_height - kTitleBarRoom) / kPictureHeight;
    return std::max(1, std::min(across, down));
}

PixelRect PictureRect(int output_width, int output_height) {
    // Whole units of 4 x 3 pixels keep the rectangle exactly 4:3, so that
    // every whole multiple of 640 x 480 is reached exactly.
    const int unit = std::max(0, std::min(output_width / 4, output_height / 3));
    PixelRect picture;
    picture.width = 4 * unit;
    picture.height = 3 * unit;
    picture.x = (output_width - picture.width) / 2;
    picture.y = (output_height - picture.height) / 2;
    return picture;
}

int NearestScale(const PixelRect& picture) {
    return std::max(1, (picture.width + kPictureWidth - 1) / kPictureWidth);
}

bool WholeMultiple(const PixelRect& picture) {
    return picture.width > 0 && picture.width % kPictureWidth == 0;
}

SharpAxis SharpAxisPlan(int frame_size, int output_size) {
    SharpAxis axis;
    axis.repeats.assign(std::max(0, frame_size), 0);
    axis.blend.assign(std::max(0, frame_size), 0);
    if (frame_size <= 0 || output_size <= 0) return axis;
    const int64_t scale = std::max(1, (output_size + frame_size - 1) / frame_size);
    // Output pixel x samples the enlargement (frame_size * scale texels) at
    // texel coordinate (x + 1/2) * frame_size * scale / output_size - 1/2,
    // kept as the exact fraction numerator / (2 * output_size).
    const int64_t denominator = 2 * static_cast<int64_t>(output_size);
    for (int64_t x = 0; x < output_size; ++x) {
        const int64_t numerator = std::max<int64_t>(0, (2 * x + 1) * frame_size * scale - output_size);
        const int64_t texel = numerator / denominator;
        const int weight = static_cast<int>(((numerator % denominator) * kBlendSteps + output_size) / denominator);
        const int pixel = static_cast<int>(std::min<int64_t>(texel / scale, frame_size - 1));
        // Between two texels of one frame pixel, or past the last pixel,
        // smoothing finds the same colour on both sides.
        const bool across = texel % scale == scale - 1 && pixel + 1 < frame_size;
        if (!across || weight == 0) {
            ++axis.repeats[pixel];
        } else if (weight == kBlendSteps) {
            ++axis.repeats[pixel + 1];
        } else {
            axis.blend[pixel] = static_cast<uint16_t>(weight);
        }
    }
    return axis;
}

PixelRect WholeMultipleRect(int output_width, int output_height) {
    const int scale = std::min(output_width / kPictureWidth, output_height / kPictureHeight);
    if (scale < 1) return PictureRect(output_width, output_height);
    PixelRect picture;
    picture.width = kPictureWidth * scale;
    picture.height = kPictureHeight * scale;
    picture.x = (output_width - picture.width) / 2;
    picture.y = (output_height - picture.height) / 2;
    return picture;
}

namespace {
bool whole_multiples_only = false;
}  // namespace

void SetWholeMultiplesOnly(bool on) { whole_multiples_only = on; }
bool WholeMultiplesOnly() { return whole_multiples_only; }

PixelRect ChosenPictureRect(int output_width, int output_height) {
    return whole_multiples_only ? WholeMultipleRect(output_width, output_height)
                                : PictureRect(output_width, output_height);
}

}  // namespace kit
