// The arithmetic of fitting the 640 x 480 picture to a screen: the window's
// starting scale and the rectangle the picture fills. No SDL, so that it can
// be checked without a window.
#pragma once
#include <cstdint>
#include <vector>

namespace kit {

constexpr int kPictureWidth = 640;
constexpr int kPictureHeight = 480;
// Height kept free above the window's client area for its title bar and frame.
constexpr int kTitleBarRoom = 64;

struct PixelRect {
    int x = 0, y = 0, width = 0, height = 0;
    bool operator==(const PixelRect&) const = default;
};

// The largest whole multiple of 640 x 480 whose window, title bar included,
// fits in a usable area of this size; 1 when not even that fits.
int WindowScale(int usable_width, int usable_height);

// The largest 4:3 rectangle inside an output of this size, centred, with the
// rest left as black bars. Empty for an output too small to hold 4 x 3.
PixelRect PictureRect(int output_width, int output_height);

// The whole multiple the picture is enlarged to with nearest-neighbour
// sampling before it is smoothed to the rectangle's size: the rectangle's own
// scale at whole multiples (nothing left to smooth), the next multiple above
// between them, and 1 below 640 x 480.
int NearestScale(const PixelRect& picture);

// Whether the rectangle is an exact whole multiple of 640 x 480.
bool WholeMultiple(const PixelRect& picture);

// The same sharp look computed along one axis (the picture's columns or its
// rows), for scaling in one pass: frame pixel p fills `repeats[p]` output
// pixels in its own colour, followed, where `blend[p]` is not 0, by one
// pixel blend[p] / kBlendSteps of the way from it to pixel p + 1. Those are
// the samples that smoothing the nearest-neighbour enlargement (to
// NearestScale's multiple) takes at the output pixels' centres; at whole
// multiples every pixel repeats `scale` times and nothing blends. Repeated
// and blended pixels add up to `output_size`.
constexpr int kBlendSteps = 4096;   // fine enough that blending along both axes stays within a step of 255
struct SharpAxis {
    std::vector<uint16_t> repeats;   // one per frame pixel
    std::vector<uint16_t> blend;     // one per frame pixel, 0 for none
};
SharpAxis SharpAxisPlan(int frame_size, int output_size);

// The largest whole multiple of 640 x 480 inside an output of this size,
// centred, with black borders; PictureRect for an output smaller than that.
PixelRect WholeMultipleRect(int output_width, int output_height);

// The player's scaling: only whole multiples (crisp, black borders), or the
// largest 4:3 rectangle (the default).
void SetWholeMultiplesOnly(bool on);
bool WholeMultiplesOnly();
// The rectangle the picture fills on an output of this size, as the player chose.
PixelRect ChosenPictureRect(int output_width, int output_height);

}  // namespace kit
