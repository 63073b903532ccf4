// The maker's logo, the title lettering and the subtitle.
#include "tools/mediagen/lettering.h"
#include "tools/mediagen/palette.h"
#include "tools/mediagen/pictures.h"

namespace mediagen {

namespace {

// The maker's mark: four tiles in the game's colours, set like a mosaic.
void DrawMakerMark(Image& img, int x, int y) {
  BevelRect(img, x, y, 20, 20, palette::kPlayerRed, 2);
  BevelRect(img, x + 21, y, 20, 20, palette::kGold, 2);
  BevelRect(img, x, y + 21, 20, 20, palette::kSettingsGreen, 2);
  BevelRect(img, x + 21, y + 21, 20, 20, palette::kOpponentBlue, 2);
}

// Drawn at (0, 213) on black by the logo scene.
Image MakeLogo() {
  Image img(640, 54);
  const Image name = HeadingText("TESSEL WORKS", 5, palette::kCream, Opaque(232, 196, 120), Opaque(40, 36, 52), 1, 2);
  const int mark_w = 41, gap = 16;
  const int left = (640 - (mark_w + gap + name.width)) / 2;
  DrawMakerMark(img, left, 6);
  Blit(img, name, left + mark_w + gap, 5);
  // A thin gold rule under the name.
  FillRect(img, left + mark_w + gap, 50, name.width - 2, 1, Shade(palette::kGold, 0.8));
  return img;
}

// Drawn at (0, 164); the game writes its credit line at y 316, just below
// this picture, so it ends at 315.
Image MakeTitle() {
  Image img(640, 152);
  const Image word = TiledText(
      "Tessel", 14, 2,
      [](int index, int row) { return FromHsv(188 + index * 20 + row * 3, 0.62 - row * 0.03, 1.0 - row * 0.045); },
      palette::kInk, 5);
  const int left = (640 - word.width) / 2;
  // Soft glow behind the word so it stands off the black screen.
  for (int y = 0; y < 120; ++y)
    for (int x = left - 20; x < left + word.width + 20; ++x) {
      const double dy = (y - 55) / 60.0, dx = (x - 320) / 300.0;
      const double glow = 1 - (dx * dx + dy * dy);
      if (glow > 0) img.Blend(x, y, WithAlpha(Opaque(40, 60, 140), static_cast<uint8_t>(glow * 70)));
    }
  Blit(img, word, left, 6);
  // A row of small tiles under the word, one per block colour.
  const int tiles = 21, tile_w = 16, step = 20;
  const int row_left = (640 - (tiles - 1) * step - tile_w) / 2;
  for (int i = 0; i < tiles; ++i)
    BevelRect(img, row_left + i * step, 126, tile_w, tile_w, FromHsv(i * 360.0 / tiles, 0.7, 0.9), 2);
  FillRect(img, row_left, 148, (tiles - 1) * step + tile_w, 1, Shade(palette::kGold, 0.7));
  return img;
}

// Drawn at (320, 367), between the credit line and "PRESS SPACE KEY".
Image MakeSubtitle() {
  Image img(320, 92);
  const Image head = HeadingText("BLOCK DUEL", 4, Opaque(255, 236, 140), Opaque(255, 150, 40), palette::kInk, 2, 2);
  Blit(img, head, (320 - head.width) / 2, 8);
  const Image line = HeadingText("PADDLE VS PADDLE", 2, palette::kCream, Opaque(190, 200, 230), palette::kInk, 1, 1);
  Blit(img, line, (320 - line.width) / 2, 8 + head.height + 10);
  return img;
}

}  // namespace

std::vector<NamedImage> MakeTitlePictures() {
  return {{"logo.png", MakeLogo()}, {"title.png", MakeTitle()}, {"subtitle.png", MakeSubtitle()}};
}

}  // namespace mediagen
