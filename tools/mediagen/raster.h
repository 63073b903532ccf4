// RGBA pictures in memory and the pixel-art drawing helpers the picture
// groups share. Everything works on whole pixels: no anti-aliasing, so the
// art stays crisp when the game draws it at 1:1.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace mediagen {

struct Rgba {
  uint8_t r = 0, g = 0, b = 0, a = 0;
  bool operator==(const Rgba&) const = default;
};

static_assert(sizeof(Rgba) == 4, "pixel rows are handed to libpng as bytes");

constexpr Rgba Opaque(uint8_t r, uint8_t g, uint8_t b) { return {r, g, b, 255}; }
constexpr Rgba Clear{0, 0, 0, 0};

// Colour arithmetic: scale brightness (1 = same), mix two colours (t = 0 gives a).
Rgba Shade(Rgba c, double factor);
Rgba Mix(Rgba a, Rgba b, double t);
Rgba WithAlpha(Rgba c, uint8_t alpha);
// A colour from hue (0..360), saturation and value (0..1), opaque.
Rgba FromHsv(double hue, double sat, double val);

struct Image {
  int width = 0;
  int height = 0;
  std::vector<Rgba> pixels;

  Image() = default;
  Image(int w, int h, Rgba fill = Clear);
  bool Inside(int x, int y) const { return x >= 0 && y >= 0 && x < width && y < height; }
  Rgba At(int x, int y) const { return Inside(x, y) ? pixels[y * width + x] : Clear; }
  // Replaces the pixel; outside the picture nothing happens.
  void Set(int x, int y, Rgba c);
  // Source-over compositing of c onto the pixel.
  void Blend(int x, int y, Rgba c);
};

void FillRect(Image& img, int x, int y, int w, int h, Rgba c);
void OutlineRect(Image& img, int x, int y, int w, int h, Rgba c);
// Raised tile: face colour with a light top-left edge and a dark bottom-right
// edge, `bevel` pixels wide.
void BevelRect(Image& img, int x, int y, int w, int h, Rgba face, int bevel);
// Vertical gradient from `top` to `bottom` over the rectangle.
void GradientRect(Image& img, int x, int y, int w, int h, Rgba top, Rgba bottom);
void FillCircle(Image& img, double cx, double cy, double radius, Rgba c);
void DrawLine(Image& img, int x0, int y0, int x1, int y1, Rgba c);
// Composites `src` onto `dst` with its top-left corner at (x, y).
void Blit(Image& dst, const Image& src, int x, int y);
// Adds a ring of `c` around every opaque area, `thickness` pixels wide
// (square neighbourhood, the pixel-art outline).
void Outline(Image& img, Rgba c, int thickness);
// Places a copy of the opaque shape, painted `c`, under the picture at an offset.
void DropShadow(Image& img, Rgba c, int dx, int dy);

}  // namespace mediagen
