// Inside the kit: the layer's own pixels, drawn at the layer's size and
// scaled by a whole factor onto the output. ARGB8888 with straight alpha, so
// that the panel is translucent over the picture. No SDL here.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace kit {

class Canvas {
public:
    Canvas(int width, int height);
    int Width() const { return width_; }
    int Height() const { return height_; }
    const uint32_t* Pixels() const { return pixels_.data(); }
    uint32_t At(int x, int y) const { return pixels_[static_cast<size_t>(y) * width_ + x]; }

    // A rectangle in one colour (replacing what was there), clipped.
    void Fill(int x, int y, int width, int height, uint32_t argb);
    // UTF-8 text in the kit's built-in font with its top-left corner at
    // (x, y); returns its width. A character the font cannot show draws
    // as "?".
    int Text(int x, int y, std::string_view utf8, uint32_t argb);

private:
    int width_, height_;
    std::vector<uint32_t> pixels_;
};

// The width of UTF-8 text in the built-in font: 8 pixels for a half-width
// character, 16 for a full-width one.
int TextWidth(std::string_view utf8);
// Text broken into lines of at most `width` pixels, at spaces where there
// are any and between any two characters where a word is wider than a line
// (Japanese has no spaces).
std::vector<std::string> WrapText(std::string_view utf8, int width);
// Shift-JIS (code page 932) of UTF-8 text, which the built-in font draws;
// "?" for a character it cannot hold.
std::string ToShiftJis(std::string_view utf8);

}  // namespace kit
