// The kit's RGB565 blitter and the image records it draws from.
//
// Arithmetic, per colour channel, in the channel's own bits (red and blue 0..31,
// green 0..63); every division rounds to nearest:
//   8-bit source colour -> channel:  c >> 3 (red, blue), c >> 2 (green)
//   tint t (0..255):                 c' = (c * t + 127) / 255
//   effective alpha:                 a  = (pixel_alpha * level + 127) / 255
//   blend:                           out = (src * a + dst * (255 - a) + 127) / 255
// With a = 255 the result is the source, with a = 0 the destination; a tint of
// 255 leaves a channel unchanged. Blending off means level 255.
#pragma once
#include <cstdint>
#include <memory>
#include <vector>

namespace kit {

// Decoded pixels, converted once at load time: RGB565 colour and 8-bit alpha.
struct ImagePixels {
    int width = 0, height = 0;
    bool has_alpha_channel = false;   // else black is the transparent colour
    std::vector<uint16_t> color;
    std::vector<uint8_t> alpha;       // 0 for black when there is no alpha channel
};

// A stretch of one row whose pixels share how they are drawn with
// transparency on: opaque spans copy, partial spans are blended pixel by
// pixel. Clear stretches are not kept: they draw nothing.
struct Span {
    enum Kind : uint8_t { Opaque, Clear, Partial };
    uint16_t x;        // first column, relative to the image
    uint16_t length;
    uint16_t row;      // relative to the image
    Kind kind;
};

// The colours of an image's rectangle with one tint applied, kept so that a
// sprite drawn again and again in the same tint (the score digits) copies
// instead of multiplying every time.
struct TintedColors {
    bool valid = false;
    uint8_t r = 255, g = 255, b = 255;
    std::vector<uint16_t> color;   // width * height
};

// An image handle's record: a rectangle of shared pixels with its spans.
struct Image {
    std::shared_ptr<const ImagePixels> pixels;
    int x = 0, y = 0, width = 0, height = 0;   // rectangle within pixels
    std::vector<Span> spans;                  // the drawn spans, row by row
    std::vector<uint32_t> row_first_span;     // height + 1 entries
    bool all_opaque = false;                  // every pixel opaque: transparency changes nothing
    mutable TintedColors tinted[4];           // the tints used last
    mutable uint8_t next_tinted = 0;
};

// Decodes a PNG file's bytes; nullptr when they are not a usable PNG or
// larger than 4096 pixels a side. Reading stops once the image's rows are
// complete; `bytes_read`, when given, receives how far into `bytes` it went.
std::shared_ptr<ImagePixels> DecodePng(const std::vector<uint8_t>& bytes, size_t* bytes_read = nullptr);

// Builds the span table of an image's rectangle.
void BuildSpans(Image& image);

// The record of an image handle; nullptr for an invalid or released one.
const Image* FindImage(int handle);

// How the next drawings are done.
struct DrawMode {
    int level = 255;                  // 255 when blending is off
    uint8_t tint_r = 255, tint_g = 255, tint_b = 255;
    bool Tinted() const { return tint_r != 255 || tint_g != 255 || tint_b != 255; }
};

// The mode set by KitSetBlendMode and KitSetDrawBright.
const DrawMode& CurrentDrawMode();

// Converts 8-bit channels to RGB565 by dropping the low bits.
inline uint16_t To565(unsigned r, unsigned g, unsigned b) {
    return uint16_t((r >> 3) << 11 | (g >> 2) << 5 | (b >> 3));
}
// x / 255 rounded to nearest, exact for 0 <= x < 65663.
inline unsigned Div255Round(unsigned x) {
    x += 128;
    return (x + (x >> 8)) >> 8;
}

// One pixel with the arithmetic above; the reference for the fast kernels.
uint16_t BlendPixel(uint16_t dst, uint16_t src, unsigned alpha, const DrawMode& mode);

// Draws `image` with its top-left corner at (x, y) onto a 565 surface,
// clipped to the surface. Honours the spans when `transparent` is set.
void BlitImage(uint16_t* surface, int surface_width, int surface_height, int pitch,
               const Image& image, int x, int y, bool transparent, const DrawMode& mode);

// Fills `count` pixels with `color` at alpha `level` (the text pixels).
void BlendSolid(uint16_t* dst, int count, uint16_t color, int level);
// `color` multiplied by the mode's tint, rounded as images are.
uint16_t TintColor(uint16_t color, const DrawMode& mode);

}  // namespace kit
