/*
 * Builds the sheet in two passes over the pictures. The first only assigns places, which also
 * settles the sheet's height; the second draws label, checkerboard and picture at each stored
 * place.
 */
#include "tools/mediagen/contact_sheet.h"

#include <algorithm>
#include <cctype>
#include <string>

#include "tools/mediagen/lettering.h"
#include "tools/mediagen/palette.h"

namespace mediagen {

namespace {
constexpr int kSheetWidth = 1320, kGap = 16, kLabelHeight = 14;

void Checkerboard(Image& img, int x, int y, int w, int h) {
  for (int j = 0; j < h; ++j)
    for (int i = 0; i < w; ++i)
      img.Set(x + i, y + j, ((i / 8) + (j / 8)) % 2 ? Opaque(70, 70, 78) : Opaque(100, 100, 110));
}
}  // namespace

Image MakeContactSheet(const std::vector<NamedImage>& pictures) {
  // Lay out in rows, left to right, wrapping at the sheet width.
  struct Place { int x, y; };
  std::vector<Place> places;
  int x = kGap, y = kGap, row_h = 0;
  for (const auto& p : pictures) {
    // The second test keeps a picture too wide for the sheet at the start of its row, where
    // wrapping again would gain nothing.
    if (x + p.image.width + kGap > kSheetWidth && x > kGap) {
      x = kGap;
      y += row_h + kGap;
      row_h = 0;
    }
    places.push_back({x, y});
    // A label wider than its picture widens the cell, so the next label starts clear of it.
    x += std::max(p.image.width, TextWidth(p.name, 2)) + kGap;
    row_h = std::max(row_h, p.image.height + kLabelHeight + 4);
  }
  // With no pictures this is still 16 + 0 + 16 = 32 pixels high.
  Image sheet(kSheetWidth, y + row_h + kGap, palette::kNight);
  for (size_t i = 0; i < pictures.size(); ++i) {
    const auto& p = pictures[i];
    std::string label = p.name;
    for (char& ch : label) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
    DrawText(sheet, label, places[i].x, places[i].y, 2, palette::kCream);
    const int iy = places[i].y + kLabelHeight + 4;
    Checkerboard(sheet, places[i].x, iy, p.image.width, p.image.height);
    Blit(sheet, p.image, places[i].x, iy);
  }
  return sheet;
}

}  // namespace mediagen
