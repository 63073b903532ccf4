// Fitting the 640 x 480 picture to windows and screens of any size.
#include "platform/video/scaling.h"

#include <algorithm>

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
