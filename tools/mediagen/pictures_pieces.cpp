// The moving pieces: the block sheet, the two balls and the two paddles.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>

#include "tools/mediagen/palette.h"
#include "tools/mediagen/pictures.h"

namespace mediagen {

namespace {

constexpr int kTile = 24;

// One hue per last digit of the kind; 0 is the neutral silver.
Rgba BlockColour(int column) {
  static constexpr std::array<double, 10> hues = {0, 0, 28, 52, 122, 170, 198, 226, 274, 320};
  if (column == 0) return Opaque(176, 182, 196);
  const double val = column == 3 ? 0.96 : 0.88;
  return FromHsv(hues[column], column == 3 ? 0.78 : 0.72, val);
}

// The decoration of a block for the first digit of its kind (the tens): the
// higher the kind, the busier the pattern. It covers the 18 x 18 face
// inside the bevel.
void DrawPattern(Image& img, int pattern, Rgba face) {
  const Rgba dark = Shade(face, 0.7);
  const Rgba light = Mix(face, palette::kWhite, 0.5);
  const int o = 3, n = 18;
  auto put = [&](int x, int y, Rgba c) { img.Set(o + x, o + y, c); };
  for (int y = 0; y < n; ++y)
    for (int x = 0; x < n; ++x) {
      const int dx = std::abs(2 * x - (n - 1)), dy = std::abs(2 * y - (n - 1));  // doubled distances from centre
      switch (pattern) {
        case 1:  // diagonal stripes
          if ((x + y) % 6 < 2) put(x, y, dark);
          break;
        case 2:  // checks
          if (((x / 3) + (y / 3)) % 2 == 0) put(x, y, light);
          break;
        case 3:  // horizontal bands
          if (y % 6 >= 3) put(x, y, dark);
          break;
        case 4:  // diamond emblem
          if (dx + dy <= 14) put(x, y, dx + dy >= 11 ? palette::kInk : light);
          break;
        case 5:  // studs
          if (x % 6 >= 2 && x % 6 <= 3 && y % 6 >= 2 && y % 6 <= 3) put(x, y, dark);
          if (x % 6 == 1 && y % 6 == 1) put(x, y, light);
          break;
        case 6:  // cross
          if ((dx <= 3 || dy <= 3) && dx <= 15 && dy <= 15) put(x, y, (dx == 3 || dy == 3) ? palette::kInk : light);
          break;
        case 7:  // bricks
          if (y % 6 == 5 || (x + (y / 6 % 2) * 4) % 9 == 8) put(x, y, dark);
          break;
        case 8:  // nested squares
          if (std::max(dx, dy) / 2 % 4 == 1 || std::max(dx, dy) / 2 % 4 == 2) put(x, y, std::max(dx, dy) / 2 % 4 == 1 ? light : dark);
          break;
        case 9:  // gem with a gold setting
          if (dx + dy <= 16) put(x, y, dx + dy >= 13 ? palette::kGold : (y < n / 2 ? light : face));
          if (dx + dy <= 4) put(x, y, palette::kWhite);
          break;
        default:  // 0: plain face
          break;
      }
    }
}

Image MakeBlock(int kind) {
  Image img(kTile, kTile);
  const Rgba face = BlockColour(kind % 10);
  const int pattern = kind / 10;
  // Grout ring so neighbouring blocks read as separate tiles.
  FillRect(img, 0, 0, kTile, kTile, Shade(face, 0.3));
  BevelRect(img, 1, 1, kTile - 2, kTile - 2, face, 2);
  DrawPattern(img, pattern, face);
  if (pattern == 9) OutlineRect(img, 0, 0, kTile, kTile, Shade(palette::kGold, 0.8));
  return img;
}

Image MakeBlockSheet() {
  Image sheet(10 * kTile, 10 * kTile);
  for (int kind = 0; kind < 100; ++kind) Blit(sheet, MakeBlock(kind), (kind % 10) * kTile, (kind / 10) * kTile);
  return sheet;
}

// A lit sphere: light from the upper left, dark rim, small white glint.
Image MakeBall(Rgba base) {
  Image img(16, 16);
  FillCircle(img, 8, 8, 8, palette::kInk);
  for (int y = 0; y < 16; ++y)
    for (int x = 0; x < 16; ++x) {
      const double dx = (x + 0.5 - 8) / 7, dy = (y + 0.5 - 8) / 7;
      const double r2 = dx * dx + dy * dy;
      if (r2 > 1) continue;
      const double dz = std::sqrt(1 - r2);
      const double light = std::max(0.0, (-dx * 0.5 - dy * 0.6 + dz * 0.62));
      // Quantised shading: pixel art with a few steps instead of a smooth ramp.
      const double step = std::floor(light * 4) / 4;
      img.Set(x, y, Shade(base, 0.45 + 0.75 * step));
    }
  img.Set(5, 4, palette::kWhite);
  img.Set(6, 4, palette::kWhite);
  img.Set(5, 5, palette::kWhite);
  img.Set(4, 6, Mix(base, palette::kWhite, 0.6));
  return img;
}

// A paddle: steel end caps, a coloured body with a light top edge.
Image MakeBar(Rgba base) {
  Image img(48, 8);
  FillRect(img, 1, 0, 46, 8, palette::kInk);
  FillRect(img, 0, 1, 48, 6, palette::kInk);
  GradientRect(img, 1, 1, 46, 6, Mix(base, palette::kWhite, 0.45), Shade(base, 0.6));
  for (int x : {1, 2, 3, 4, 43, 44, 45, 46})
    for (int y = 1; y < 7; ++y) img.Set(x, y, Shade(palette::kSteel, 1.25 - 0.12 * y));
  DrawLine(img, 6, 2, 41, 2, Mix(base, palette::kWhite, 0.7));
  img.Set(0, 0, Clear);
  img.Set(47, 0, Clear);
  img.Set(0, 7, Clear);
  img.Set(47, 7, Clear);
  return img;
}

}  // namespace

std::vector<NamedImage> MakePiecePictures() {
  return {
      {"block3.png", MakeBlockSheet()},
      {"ball0.png", MakeBall(Opaque(255, 92, 60))},
      {"ball1.png", MakeBall(Opaque(70, 160, 255))},
      {"bar0.png", MakeBar(palette::kPlayerRed)},
      {"bar1.png", MakeBar(palette::kOpponentBlue)},
  };
}

}  // namespace mediagen
