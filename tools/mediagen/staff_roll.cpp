// The pictures of the staff roll. The credits are laid out once as one tall
// transparent picture; each frame draws the starfield and a window of it.
#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "tools/mediagen/lettering.h"
#include "tools/mediagen/palette.h"
#include "tools/mediagen/staff_roll.h"

namespace mediagen {

namespace {

constexpr int kFrameCount = static_cast<int>(kMovieSeconds * kMovieFps);
constexpr double kScrollEnd = 34.0;  // seconds: the last line reaches the middle here

struct CreditLine {
  enum Kind { Title, Role, Name, Note, Gap } kind;
  std::string text;
};

const std::vector<CreditLine>& Credits() {
  static const std::vector<CreditLine> lines = {
      {CreditLine::Title, "Tessel"},
      {CreditLine::Note, "STAFF"},
      {CreditLine::Gap, ""},
      {CreditLine::Role, "PROGRAMMING"},
      {CreditLine::Name, "Tessel development team"},
      {CreditLine::Role, "PIXEL ART"},
      {CreditLine::Name, "Tessel development team"},
      {CreditLine::Role, "SOUND"},
      {CreditLine::Name, "Tessel development team"},
      {CreditLine::Role, "MUSIC"},
      {CreditLine::Name, "Tessel development team"},
      {CreditLine::Role, "TESTING"},
      {CreditLine::Name, "Tessel development team"},
      {CreditLine::Role, "SPECIAL THANKS"},
      {CreditLine::Name, "Everyone who plays"},
      {CreditLine::Gap, ""},
      {CreditLine::Note, "(C)2026 Tessel dev team"},
      {CreditLine::Gap, ""},
      {CreditLine::Title, "THANK YOU!"},
  };
  return lines;
}

struct Layout {
  Image sheet;                // every credit line, centred, on transparency
  int final_centre;           // y in the sheet of the middle of the last line
  std::vector<bool> row_used; // rows of the sheet with anything drawn
};

Layout LayOutCredits() {
  std::vector<Image> pieces;
  std::vector<int> gaps_before;
  for (const auto& line : Credits()) {
    switch (line.kind) {
      case CreditLine::Title:
        pieces.push_back(TiledText(
            line.text, 8, 1, [](int index, int row) { return FromHsv(188 + index * 20 + row * 3, 0.6, 1.0 - row * 0.04); },
            palette::kInk, 3));
        gaps_before.push_back(40);
        break;
      case CreditLine::Role:
        pieces.push_back(HeadingText(line.text, 2, palette::kGold, Shade(palette::kGold, 0.75), palette::kInk, 1, 1));
        gaps_before.push_back(36);
        break;
      case CreditLine::Name:
        pieces.push_back(HeadingText(line.text, 3, palette::kCream, Opaque(190, 200, 230), palette::kInk, 1, 1));
        gaps_before.push_back(10);
        break;
      case CreditLine::Note:
        pieces.push_back(HeadingText(line.text, 2, Opaque(170, 190, 255), Opaque(120, 140, 220), palette::kInk, 1, 1));
        gaps_before.push_back(24);
        break;
      case CreditLine::Gap:
        pieces.push_back(Image(1, 1));
        gaps_before.push_back(30);
        break;
    }
  }
  int height = 0;
  for (size_t i = 0; i < pieces.size(); ++i) height += gaps_before[i] + pieces[i].height;
  Layout layout{Image(kMovieWidth, height), 0, {}};
  int y = 0;
  for (size_t i = 0; i < pieces.size(); ++i) {
    y += gaps_before[i];
    Blit(layout.sheet, pieces[i], (kMovieWidth - pieces[i].width) / 2, y);
    layout.final_centre = y + pieces[i].height / 2;
    y += pieces[i].height;
  }
  layout.row_used.assign(height, false);
  for (int row = 0; row < height; ++row)
    for (int x = 0; x < kMovieWidth && !layout.row_used[row]; ++x)
      layout.row_used[row] = layout.sheet.pixels[row * kMovieWidth + x].a != 0;
  return layout;
}

struct Star {
  double x, y, speed;
  Rgba colour;
};

std::vector<Star> MakeStars() {
  Noise noise(0x57a125u);
  std::vector<Star> stars;
  for (int i = 0; i < 140; ++i) {
    const int layer = i % 3;  // three depths: far stars are dim and slow
    const double x = (noise.Next() + 1) * 0.5 * kMovieWidth, y = (noise.Next() + 1) * 0.5 * kMovieHeight;
    const double tint = (noise.Next() + 1) * 0.5;
    const Rgba c = Mix(Opaque(150, 170, 255), Opaque(255, 240, 210), tint);
    stars.push_back({x, y, 6.0 + layer * 10.0, Shade(c, 0.45 + 0.27 * layer)});
  }
  return stars;
}

// The backdrop: deep blue gradient, drifting stars and a slow band of tiles
// along the bottom edge.
void DrawBackdrop(Image& img, double t, const std::vector<Star>& stars) {
  for (int y = 0; y < kMovieHeight; ++y) {
    const Rgba c = Mix(Opaque(6, 6, 20), Opaque(22, 26, 66), static_cast<double>(y) / kMovieHeight);
    std::fill(img.pixels.begin() + y * kMovieWidth, img.pixels.begin() + (y + 1) * kMovieWidth, c);
  }
  for (const auto& s : stars) {
    const int x = static_cast<int>(s.x);
    const int y = static_cast<int>(std::fmod(s.y + s.speed * t, kMovieHeight));
    img.Set(x, y, s.colour);
    if (s.speed > 20) {  // near stars get a small cross
      img.Set(x - 1, y, Shade(s.colour, 0.5));
      img.Set(x + 1, y, Shade(s.colour, 0.5));
      img.Set(x, y - 1, Shade(s.colour, 0.5));
      img.Set(x, y + 1, Shade(s.colour, 0.5));
    }
  }
  const int step = 24, tile = 20;
  const int shift = static_cast<int>(t * 12) % step;
  for (int i = -1; i <= kMovieWidth / step; ++i) {
    const int x = i * step + shift;
    const int colour_index = ((i - static_cast<int>(t * 12) / step) % 10 + 10) % 10;
    const double bob = std::sin(t * 2.0 + i * 0.6) * 3;
    BevelRect(img, x, 448 + static_cast<int>(bob), tile, tile, Shade(FromHsv(colour_index * 36, 0.6, 0.8), 0.55), 2);
  }
}

}  // namespace

Image StaffRollFrame(int index) {
  static const Layout layout = LayOutCredits();
  static const std::vector<Star> stars = MakeStars();
  const double t = static_cast<double>(index) / kMovieFps;
  Image img(kMovieWidth, kMovieHeight);
  DrawBackdrop(img, t, stars);

  // The sheet enters from below and scrolls up until its last line sits in
  // the middle of the screen, where it stays.
  const double start = kMovieHeight, end = kMovieHeight / 2.0 - layout.final_centre;
  const double progress = std::min(1.0, t / kScrollEnd);
  const int top = static_cast<int>(std::lround(start + (end - start) * progress));
  const int first = std::max(0, -top), last = std::min(layout.sheet.height, kMovieHeight - top);
  for (int y = first; y < last; ++y)
    if (layout.row_used[y])
      for (int x = 0; x < kMovieWidth; ++x) img.Blend(x, top + y, layout.sheet.pixels[y * kMovieWidth + x]);

  // Fade in from black over the first second, out over the last two.
  const double fade = std::clamp(std::min(t / 1.0, (kMovieSeconds - t) / 2.0), 0.0, 1.0);
  if (fade < 1.0)
    for (auto& p : img.pixels) p = Shade(p, fade);
  return img;
}

int StaffRollFrameCount() { return kFrameCount; }

}  // namespace mediagen
