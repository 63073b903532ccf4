/*
 * Colour arithmetic and the pixel drawing that the pictures are built from. Shapes write through
 * Set, which replaces a pixel, while Blit goes through Blend, which composites by alpha. Both
 * ignore coordinates off the image, so shapes may overhang the edges without clipping of their
 * own. Outline and DropShadow work on a finished shape and read its alpha from a copy.
 */
#include "tools/mediagen/raster.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace mediagen {

namespace {
// Clamps before rounding so the cast can't wrap: 300 gives 255, and 127.5 gives 128.
uint8_t Clamp8(double v) { return static_cast<uint8_t>(std::lround(std::clamp(v, 0.0, 255.0))); }
}  // namespace

// Factors above 1 brighten until a channel stops at 255; alpha is kept.
Rgba Shade(Rgba c, double factor) {
  return {Clamp8(c.r * factor), Clamp8(c.g * factor), Clamp8(c.b * factor), c.a};
}

Rgba Mix(Rgba a, Rgba b, double t) {
  return {Clamp8(a.r + (b.r - a.r) * t), Clamp8(a.g + (b.g - a.g) * t),
          Clamp8(a.b + (b.b - a.b) * t), Clamp8(a.a + (b.a - a.a) * t)};
}

Rgba WithAlpha(Rgba c, uint8_t alpha) { return {c.r, c.g, c.b, alpha}; }

// Hue is in degrees and wraps, sat and val run from 0 to 1. Hue 90 at full sat and val gives h
// 1.5, sector 1 and f 0.5, hence (128, 255, 0).
Rgba FromHsv(double hue, double sat, double val) {
  double h = std::fmod(hue, 360.0) / 60.0;
  if (h < 0) h += 6.0;
  // The remainder matters when a tiny negative hue rounds up to exactly 6 after the wrap; it then
  // counts as sector 0.
  const int sector = static_cast<int>(h) % 6;
  const double f = h - std::floor(h);
  const double p = val * (1 - sat), q = val * (1 - sat * f), t = val * (1 - sat * (1 - f));
  double r = val, g = t, b = p;
  switch (sector) {
    case 0: r = val; g = t; b = p; break;
    case 1: r = q; g = val; b = p; break;
    case 2: r = p; g = val; b = t; break;
    case 3: r = p; g = q; b = val; break;
    case 4: r = t; g = p; b = val; break;
    default: r = val; g = p; b = q; break;
  }
  return Opaque(Clamp8(r * 255), Clamp8(g * 255), Clamp8(b * 255));
}

Image::Image(int w, int h, Rgba fill) : width(w), height(h), pixels(static_cast<size_t>(w) * h, fill) {}

void Image::Set(int x, int y, Rgba c) {
  if (Inside(x, y)) pixels[y * width + x] = c;
}

void Image::Blend(int x, int y, Rgba c) {
  if (!Inside(x, y) || c.a == 0) return;
  Rgba& d = pixels[y * width + x];
  // A fully transparent target has no colour worth mixing in, so the source replaces it, alpha
  // included.
  if (c.a == 255 || d.a == 0) {
    d = c;
    return;
  }
  // Source-over with straight (non-premultiplied) alpha, in integers so the
  // result never depends on floating-point rounding.
  const int sa = c.a, da = d.a * (255 - sa) / 255;
  const int oa = sa + da;
  d.r = static_cast<uint8_t>((c.r * sa + d.r * da + oa / 2) / oa);
  d.g = static_cast<uint8_t>((c.g * sa + d.g * da + oa / 2) / oa);
  d.b = static_cast<uint8_t>((c.b * sa + d.b * da + oa / 2) / oa);
  d.a = static_cast<uint8_t>(oa);
}

void FillRect(Image& img, int x, int y, int w, int h, Rgba c) {
  for (int j = y; j < y + h; ++j)
    for (int i = x; i < x + w; ++i) img.Set(i, j, c);
}

void OutlineRect(Image& img, int x, int y, int w, int h, Rgba c) {
  for (int i = x; i < x + w; ++i) {
    img.Set(i, y, c);
    img.Set(i, y + h - 1, c);
  }
  for (int j = y; j < y + h; ++j) {
    img.Set(x, j, c);
    img.Set(x + w - 1, j, c);
  }
}

void BevelRect(Image& img, int x, int y, int w, int h, Rgba face, int bevel) {
  FillRect(img, x, y, w, h, face);
  const Rgba light = Mix(face, Opaque(255, 255, 255), 0.45);
  const Rgba dark = Shade(face, 0.55);
  // Each pass draws one ring a pixel further in. The columns come after the rows, so the top-right
  // corner ends dark and the bottom-left one light.
  for (int k = 0; k < bevel; ++k) {
    for (int i = x + k; i < x + w - k; ++i) {
      img.Set(i, y + k, light);
      img.Set(i, y + h - 1 - k, dark);
    }
    for (int j = y + k; j < y + h - k; ++j) {
      img.Set(x + k, j, light);
      img.Set(x + w - 1 - k, j, dark);
    }
  }
}

void GradientRect(Image& img, int x, int y, int w, int h, Rgba top, Rgba bottom) {
  for (int j = 0; j < h; ++j) {
    // Dividing by h - 1 makes the last row exactly the bottom colour; a single row takes the top
    // colour instead of dividing by zero.
    const Rgba c = Mix(top, bottom, h > 1 ? static_cast<double>(j) / (h - 1) : 0.0);
    for (int i = 0; i < w; ++i) img.Set(x + i, y + j, c);
  }
}

void FillCircle(Image& img, double cx, double cy, double radius, Rgba c) {
  const int x0 = static_cast<int>(std::floor(cx - radius)), x1 = static_cast<int>(std::ceil(cx + radius));
  const int y0 = static_cast<int>(std::floor(cy - radius)), y1 = static_cast<int>(std::ceil(cy + radius));
  for (int y = y0; y <= y1; ++y)
    for (int x = x0; x <= x1; ++x) {
      // Measures from pixel centres: centre 8 with radius 8 covers columns 0 to 15, as column 16
      // lies 8.5 away.
      const double dx = x + 0.5 - cx, dy = y + 0.5 - cy;
      if (dx * dx + dy * dy <= radius * radius) img.Set(x, y, c);
    }
}

// Bresenham's line with both ends included; dy is kept negative so one error term serves every
// direction. From (0, 0) to (3, 1) it sets (0, 0), (1, 0), (2, 1) and (3, 1).
void DrawLine(Image& img, int x0, int y0, int x1, int y1, Rgba c) {
  const int dx = std::abs(x1 - x0), dy = -std::abs(y1 - y0);
  const int sx = x0 < x1 ? 1 : -1, sy = y0 < y1 ? 1 : -1;
  int err = dx + dy;
  for (;;) {
    img.Set(x0, y0, c);
    if (x0 == x1 && y0 == y1) break;
    const int e2 = 2 * err;
    if (e2 >= dy) { err += dy; x0 += sx; }
    if (e2 <= dx) { err += dx; y0 += sy; }
  }
}

void Blit(Image& dst, const Image& src, int x, int y) {
  for (int j = 0; j < src.height; ++j)
    for (int i = 0; i < src.width; ++i) dst.Blend(x + i, y + j, src.pixels[j * src.width + i]);
}

void Outline(Image& img, Rgba c, int thickness) {
  // Testing the untouched copy keeps new outline pixels from counting as shape and spreading
  // further.
  const Image before = img;
  for (int y = 0; y < img.height; ++y)
    for (int x = 0; x < img.width; ++x) {
      if (before.At(x, y).a != 0) continue;
      bool near = false;
      // The search area is a square, so diagonal neighbours count and corners are filled. Only
      // neighbours at least half opaque attract an outline.
      for (int j = -thickness; j <= thickness && !near; ++j)
        for (int i = -thickness; i <= thickness && !near; ++i) near = before.At(x + i, y + j).a >= 128;
      if (near) img.Set(x, y, c);
    }
}

// The image keeps its size, so a shadow reaching past the edge is cut off.
void DropShadow(Image& img, Rgba c, int dx, int dy) {
  const Image shape = img;
  Image out(img.width, img.height);
  for (int y = 0; y < img.height; ++y)
    for (int x = 0; x < img.width; ++x)
      if (shape.At(x - dx, y - dy).a != 0) out.Set(x, y, c);
  // The shape goes on last so that it covers its own shadow.
  Blit(out, shape, 0, 0);
  img = std::move(out);
}

}  // namespace mediagen
