// The arithmetic of fitting the 640 x 480 picture to a screen: the window's
// starting scale and the rectangle the picture fills. No SDL, so that it can
// be checked without a window.
#pragma once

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
