// Result banners and the pause banner. They lie across the 390-pixel field:
// the result pictures beneath the frame (which is open over the field), the
// pause picture on top of everything.
#include <string_view>

#include "tools/mediagen/lettering.h"
#include "tools/mediagen/palette.h"
#include "tools/mediagen/pictures.h"

namespace mediagen {

namespace {

constexpr int kFieldWidth = 390;

// A see-through band with accent rules, chevrons and tiled lettering.
Image MakeBanner(std::string_view word, int height, int tile, Rgba accent, Rgba face_top, Rgba face_bottom) {
  Image img(kFieldWidth, height);
  FillRect(img, 0, 6, kFieldWidth, height - 12, WithAlpha(palette::kNight, 190));
  FillRect(img, 0, 2, kFieldWidth, 3, accent);
  FillRect(img, 0, height - 5, kFieldWidth, 3, accent);
  FillRect(img, 0, 5, kFieldWidth, 1, palette::kInk);
  FillRect(img, 0, height - 6, kFieldWidth, 1, palette::kInk);
  const Image text = TiledText(
      word, tile, 2, [&](int, int row) { return Mix(face_top, face_bottom, row / 6.0); }, palette::kInk, 3);
  const int tx = (kFieldWidth - text.width) / 2, ty = (height - text.height) / 2 + 1;
  Blit(img, text, tx, ty);
  // Chevrons pointing at the word from both sides.
  const int mid = height / 2;
  for (int k = 0; k < 3; ++k) {
    const int lx = 14 + k * 14, rx = kFieldWidth - 15 - k * 14;
    const Rgba c = Shade(accent, 1.0 - 0.22 * k);
    for (int d = 0; d <= 8; ++d) {
      for (int w = 0; w < 3; ++w) {
        img.Set(lx + d / 2 + w, mid - 8 + d, c);
        img.Set(lx + d / 2 + w, mid + 8 - d, c);
        img.Set(rx - d / 2 - w, mid - 8 + d, c);
        img.Set(rx - d / 2 - w, mid + 8 - d, c);
      }
    }
  }
  return img;
}

}  // namespace

std::vector<NamedImage> MakeBannerPictures() {
  // 96 pixels tall: centred on the field at y 192, and on its halves at y 74 and 309.
  return {
      {"win.png", MakeBanner("WIN", 96, 10, palette::kGold, Opaque(255, 246, 170), Opaque(255, 168, 30))},
      {"lose.png", MakeBanner("LOSE", 96, 10, Opaque(110, 130, 190), Opaque(200, 214, 240), Opaque(100, 116, 170))},
      {"draw.png", MakeBanner("DRAW", 96, 10, palette::kSettingsGreen, Opaque(210, 255, 200), Opaque(60, 190, 120))},
      {"pause.png", MakeBanner("PAUSE", 94, 8, palette::kCream, palette::kWhite, Opaque(170, 190, 230))},
  };
}

}  // namespace mediagen
