// The desktop icons: the window icon's 32 x 32 art at the sizes desktops ask for.
#pragma once

#include <array>

#include "tools/mediagen/raster.h"

namespace mediagen {

constexpr std::array<int, 6> kIconSizes = {16, 32, 48, 64, 128, 256};

// The icon at size x size pixels. Multiples of 32 repeat every pixel of the
// art as a square block, so the art stays crisp; other sizes give each pixel
// the area-weighted mean of the art under it.
Image MakeIcon(int size);

}  // namespace mediagen
