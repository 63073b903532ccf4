// Our own bitmap lettering: a 5 x 7 alphabet (lower case with two rows of
// descender), digits and a little punctuation, drawn at any whole-number scale.
#pragma once

#include <functional>
#include <string_view>

#include "tools/mediagen/raster.h"

namespace mediagen {

constexpr int kGlyphWidth = 5;
constexpr int kGlyphRows = 9;    // 7 above the base line, 2 of descender
constexpr int kGlyphAdvance = 6; // one column of spacing

// True when the glyph of `ch` has its pixel (col, row) set. Unknown
// characters throw std::invalid_argument, so a typo cannot slip into a picture.
bool GlyphPixel(char ch, int col, int row);

// Width in pixels of a line of text at `scale` (without the trailing spacing).
int TextWidth(std::string_view text, int scale);

// Calls `paint(x, y, col, row, index)` for every lit glyph pixel's top-left
// screen position at the given scale; col/row are within the glyph and
// index is the character's position in the text.
void ForEachGlyphPixel(std::string_view text, int x, int y, int scale,
                       const std::function<void(int, int, int, int, int)>& paint);

// Plain lettering in one colour.
void DrawText(Image& img, std::string_view text, int x, int y, int scale, Rgba c);

// Heading style: a vertical gradient face, a dark outline and a drop shadow,
// returned as its own transparent picture sized to fit.
Image HeadingText(std::string_view text, int scale, Rgba top, Rgba bottom, Rgba outline, int outline_px,
                  int shadow_px);

// Tile style: every glyph pixel becomes a small bevelled tile, like the
// blocks of the game; `face(index, row)` picks each tile's colour.
Image TiledText(std::string_view text, int tile, int bevel, const std::function<Rgba(int, int)>& face,
                Rgba shadow, int shadow_px);

}  // namespace mediagen
