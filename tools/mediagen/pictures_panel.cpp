// The playfield frame with its score panel, the digit strip and the battle
// mark. The game tints the digits and the battle mark by multiplying with
// pure red, green or blue, so both are drawn in light greys on dark: every
// channel carries the shape.
#include <array>
#include <string_view>

#include "tools/mediagen/lettering.h"
#include "tools/mediagen/palette.h"
#include "tools/mediagen/pictures.h"

namespace mediagen {

namespace {

// The playing field, inside the frame: left, top, right, bottom (exclusive).
constexpr int kFieldLeft = 5, kFieldTop = 5, kFieldRight = 395, kFieldBottom = 475;

// A recess for a number: dark inside, shadowed top-left, lit bottom-right.
void DrawSlot(Image& img, int x, int y, int w, int h) {
  FillRect(img, x, y, w, h, palette::kSlot);
  for (int i = x; i < x + w; ++i) {
    img.Set(i, y, palette::kInk);
    img.Set(i, y + h - 1, palette::kPanelLight);
  }
  for (int j = y; j < y + h; ++j) {
    img.Set(x, j, palette::kInk);
    img.Set(x + w - 1, j, palette::kPanelLight);
  }
}

void DrawLabel(Image& img, std::string_view first, std::string_view second, int right, int y, Rgba c) {
  DrawText(img, first, right - TextWidth(first, 2), y, 2, c);
  DrawText(img, second, right - TextWidth(second, 2), y + 20, 2, c);
}

Image MakeFrame() {
  Image img(640, 480, palette::kPanel);
  // Panel texture: a faint diagonal weave.
  for (int y = 0; y < 480; ++y)
    for (int x = 400; x < 640; ++x)
      if ((x + y) % 8 == 0) img.Set(x, y, Mix(palette::kPanel, palette::kPanelLight, 0.35));
  // Steel frame around the field, then the field itself cut out.
  BevelRect(img, 0, 0, 400, 480, palette::kSteel, 2);
  OutlineRect(img, kFieldLeft - 1, kFieldTop - 1, kFieldRight - kFieldLeft + 2, kFieldBottom - kFieldTop + 2,
              palette::kInk);
  FillRect(img, kFieldLeft, kFieldTop, kFieldRight - kFieldLeft, kFieldBottom - kFieldTop, Clear);
  // Rivets on the frame, one every 40 pixels along each side.
  for (int y = 20; y < 480; y += 40) {
    img.Set(2, y, palette::kWhite);
    img.Set(397, y, palette::kWhite);
  }
  for (int x = 20; x < 400; x += 40) {
    img.Set(x, 2, palette::kWhite);
    img.Set(x, 477, palette::kWhite);
  }
  // Panel edge next to the frame.
  FillRect(img, 400, 0, 2, 480, palette::kPanelLight);

  // Number places: scores of 8 digits, combos, speed and CPU level of 2.
  DrawSlot(img, 400, 0, 240, 60);
  DrawSlot(img, 580, 60, 60, 60);
  DrawSlot(img, 580, 180, 60, 60);
  DrawSlot(img, 580, 240, 60, 60);
  DrawSlot(img, 580, 360, 60, 60);
  DrawSlot(img, 400, 420, 240, 60);

  const Rgba rival = Opaque(150, 180, 255), player = Opaque(255, 150, 140), settings = Opaque(150, 235, 160);
  DrawLabel(img, "RIVAL", "COMBO", 570, 72, rival);
  DrawLabel(img, "BALL", "SPEED", 570, 192, settings);
  DrawLabel(img, "CPU", "LEVEL", 570, 252, settings);
  DrawLabel(img, "YOUR", "COMBO", 570, 372, player);

  // The game's name in tiles between the rival's numbers and the settings.
  const Image name = TiledText(
      "Tessel", 4, 1, [](int index, int) { return FromHsv(200 + index * 24, 0.55, 0.95); }, palette::kInk, 2);
  Blit(img, name, 520 - name.width / 2, 128);
  // A rainbow of little tiles between the settings and the player's numbers.
  for (int i = 0; i < 9; ++i) BevelRect(img, 424 + i * 22, 322, 18, 18, FromHsv(i * 40, 0.7, 0.9), 2);
  return img;
}

// Digits five pixels wide and nine tall, drawn at 5 x 6 per pixel.
constexpr std::array<std::array<const char*, 9>, 10> kDigits = {{
    {".###.", "#...#", "#...#", "#..##", "#.#.#", "##..#", "#...#", "#...#", ".###."},
    {"..#..", ".##..", "#.#..", "..#..", "..#..", "..#..", "..#..", "..#..", "#####"},
    {".###.", "#...#", "....#", "....#", "...#.", "..#..", ".#...", "#....", "#####"},
    {".###.", "#...#", "....#", "....#", "..##.", "....#", "....#", "#...#", ".###."},
    {"...#.", "..##.", ".#.#.", "#..#.", "#..#.", "#####", "...#.", "...#.", "...#."},
    {"#####", "#....", "#....", "####.", "....#", "....#", "....#", "#...#", ".###."},
    {".###.", "#...#", "#....", "#....", "####.", "#...#", "#...#", "#...#", ".###."},
    {"#####", "....#", "....#", "...#.", "...#.", "..#..", "..#..", "..#..", "..#.."},
    {".###.", "#...#", "#...#", "#...#", ".###.", "#...#", "#...#", "#...#", ".###."},
    {".###.", "#...#", "#...#", "#...#", ".####", "....#", "....#", "#...#", ".###."},
}};
constexpr int kDigitScaleX = 5, kDigitScaleY = 6, kDigitLeft = 2, kDigitTop = 3;

Image MakeDigits() {
  Image strip(300, 60);
  for (int d = 0; d < 10; ++d) {
    Image cell(30, 60);
    // An unlit "8" behind every digit, like the dark segments of a display.
    for (int row = 0; row < 9; ++row)
      for (int col = 0; col < 5; ++col)
        if (kDigits[8][row][col] == '#')
          FillRect(cell, kDigitLeft + col * kDigitScaleX, kDigitTop + row * kDigitScaleY, kDigitScaleX, kDigitScaleY,
                   Opaque(44, 44, 44));
    Image face(30, 60);
    for (int row = 0; row < 9; ++row)
      for (int col = 0; col < 5; ++col)
        if (kDigits[d][row][col] == '#')
          for (int j = 0; j < kDigitScaleY; ++j) {
            const int y = kDigitTop + row * kDigitScaleY + j;
            // Bright face, a touch darker towards the foot.
            const Rgba c = Mix(palette::kWhite, Opaque(200, 200, 200), (y - kDigitTop) / 54.0);
            FillRect(face, kDigitLeft + col * kDigitScaleX, y, kDigitScaleX, 1, c);
          }
    Outline(face, palette::kInk, 1);
    Blit(cell, face, 0, 0);
    Blit(strip, cell, d * 30, 0);
  }
  return strip;
}

Image MakeBattleMark() {
  Image img(60, 60);
  FillRect(img, 2, 0, 56, 60, Opaque(150, 150, 150));
  FillRect(img, 0, 2, 60, 56, Opaque(150, 150, 150));
  FillRect(img, 3, 3, 54, 54, Opaque(24, 24, 24));
  OutlineRect(img, 5, 5, 50, 50, Opaque(90, 90, 90));
  const Image vs = HeadingText("VS", 4, palette::kWhite, Opaque(190, 190, 190), palette::kInk, 1, 0);
  Blit(img, vs, (60 - vs.width) / 2, (60 - vs.height) / 2);
  // Two little paddles above and below the letters.
  FillRect(img, 20, 10, 20, 3, Opaque(220, 220, 220));
  FillRect(img, 20, 47, 20, 3, Opaque(220, 220, 220));
  return img;
}

}  // namespace

std::vector<NamedImage> MakePanelPictures() {
  return {{"frame.png", MakeFrame()}, {"num.png", MakeDigits()}, {"battle.png", MakeBattleMark()}};
}

}  // namespace mediagen
