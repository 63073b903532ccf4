/*
 * Resamples the square icon art by area averaging. Each icon pixel sums the art pixels under it,
 * weighted by overlap and premultiplied by alpha, then is converted back to straight alpha for the
 * image.
 */
#include "tools/mediagen/icons.h"

#include <algorithm>
#include <cmath>

#include "platform/video/icon_art.h"

namespace mediagen {

namespace {

// One art pixel's colour, alpha-premultiplied, as four doubles.
struct Premultiplied {
  // The colours run from 0 to 255 but alpha from 0 to 1.
  double r = 0, g = 0, b = 0, a = 0;
};

Premultiplied ArtPixel(int x, int y) {
  const uint32_t argb = kit::IconArt()[size_t(y * kit::kIconArtSize + x)];
  const double a = double(argb >> 24) / 255.0;
  return {a * double((argb >> 16) & 0xFF), a * double((argb >> 8) & 0xFF), a * double(argb & 0xFF), a};
}

}  // namespace

Image MakeIcon(int size) {
  Image icon(size, size);
  // Size 48 gives 2/3: icon pixel 1 spans art 0.667 to 1.333, so art pixels 0 and 1 count equally.
  const double scale = double(kit::kIconArtSize) / size;   // art pixels per icon pixel
  for (int y = 0; y < size; ++y) {
    for (int x = 0; x < size; ++x) {
      // The square [x, x+1) x [y, y+1) of the icon covers this part of the art.
      const double left = x * scale, right = (x + 1) * scale, top = y * scale, bottom = (y + 1) * scale;
      Premultiplied sum;
      // The cap at the art's size stops a rounding error in the last row from reading past the
      // art.
      for (int ay = int(top); ay < std::min(int(std::ceil(bottom)), kit::kIconArtSize); ++ay) {
        const double height = std::min(bottom, ay + 1.0) - std::max(top, double(ay));
        for (int ax = int(left); ax < std::min(int(std::ceil(right)), kit::kIconArtSize); ++ax) {
          const double weight = height * (std::min(right, ax + 1.0) - std::max(left, double(ax)));
          const Premultiplied p = ArtPixel(ax, ay);
          sum.r += weight * p.r;
          sum.g += weight * p.g;
          sum.b += weight * p.b;
          sum.a += weight * p.a;
        }
      }
      const double area = scale * scale;
      const double alpha = sum.a / area;
      // Also keeps the division by alpha below from dividing by zero.
      if (alpha <= 0) continue;   // stays clear
      auto channel = [&](double premultiplied) {
        return uint8_t(std::lround(std::clamp(premultiplied / area / alpha, 0.0, 255.0)));
      };
      // Half opaque red, half clear gives a mean of 127.5 at alpha 0.5, hence red 255 with alpha
      // 128: clear art does not darken edges.
      icon.Set(x, y, {channel(sum.r), channel(sum.g), channel(sum.b), uint8_t(std::lround(alpha * 255.0))});
    }
  }
  return icon;
}

}  // namespace mediagen
