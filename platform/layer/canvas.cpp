// The layer's pixels and its text in the kit's built-in font.
#include "platform/language/language.h"
#include "platform/layer/canvas.h"


#include <algorithm>

#include "platform/draw/font.h"

namespace kit {

namespace {

// Bytes of the UTF-8 character that starts with `lead`.
size_t Utf8Length(unsigned char lead) {
    // Tested from the highest lead down; a stray continuation byte (0x80 to 0xBF) counts as one,
    // so malformed text still advances.
    if (lead >= 0xF0) return 4;
    if (lead >= 0xE0) return 3;
    if (lead >= 0xC0) return 2;
    return 1;
}

}  // namespace

std::string ToShiftJis(std::string_view utf8) { return Utf8ToShiftJis(std::string(utf8)); }

// Measures the converted text, just as Text draws it, so a character that became "?" counts with
// the width of "?".
int TextWidth(std::string_view utf8) {
    const std::string sjis = ToShiftJis(utf8);
    const auto* bytes = reinterpret_cast<const uint8_t*>(sjis.data());
    int width = 0;
    for (size_t i = 0; i < sjis.size();) {
        const font::Character c = font::CharacterAt(bytes, i, sjis.size());
        width += c.width;
        i += static_cast<size_t>(c.bytes);
    }
    return width;
}

// Fills each line greedily: at width 40, "ab cd ef" gives "ab cd" (five characters of 8 pixels)
// and "ef". A piece wider than the limit is not split but gets a line to itself; empty text gives
// one empty line.
std::vector<std::string> WrapText(std::string_view utf8, int width) {
    std::vector<std::string> lines;
    std::string line;
    size_t i = 0;
    while (i < utf8.size()) {
        // The next piece: a word with the spaces before it, or one
        // character of text without spaces.
        size_t end = i;
        while (end < utf8.size() && utf8[end] == ' ') ++end;
        const size_t word_start = end;
        while (end < utf8.size() && utf8[end] != ' ' && static_cast<unsigned char>(utf8[end]) < 0x80) ++end;
        // No ASCII word follows the spaces, so the next character is multi-byte and taken whole;
        // the min keeps one cut off at the end of the text within bounds.
        if (end == word_start && end < utf8.size())
            end += std::min(utf8.size() - end, Utf8Length(static_cast<unsigned char>(utf8[end])));
        std::string piece(utf8.substr(i, end - i));
        if (!line.empty() && TextWidth(line + piece) > width) {
            lines.push_back(line);
            // A new line drops the spaces that led the piece; a piece of nothing but spaces is
            // erased entirely, as npos reaches to its end.
            piece.erase(0, piece.find_first_not_of(' '));
            line.clear();
        }
        line += piece;
        i = end;
    }
    if (!line.empty() || lines.empty()) lines.push_back(line);
    return lines;
}

Canvas::Canvas(int width, int height)
    : width_(std::max(width, 0)), height_(std::max(height, 0)), pixels_(static_cast<size_t>(width_) * height_, 0) {}

// Replaces the pixels, alpha included, without blending. On a canvas 100 wide, x -5 with width 20
// covers columns 0 to 14.
void Canvas::Fill(int x, int y, int width, int height, uint32_t argb) {
    const int x0 = std::max(x, 0), x1 = std::min(x + width, width_);
    const int y0 = std::max(y, 0), y1 = std::min(y + height, height_);
    for (int row = y0; row < y1; ++row)
        std::fill(pixels_.begin() + static_cast<ptrdiff_t>(row) * width_ + x0,
                  pixels_.begin() + static_cast<ptrdiff_t>(row) * width_ + x1, argb);
}

// Writes argb only where a glyph bit is set and leaves the other pixels as they were. The returned
// width counts clipped characters too.
int Canvas::Text(int x, int y, std::string_view utf8, uint32_t argb) {
    const std::string sjis = ToShiftJis(utf8);
    const auto* bytes = reinterpret_cast<const uint8_t*>(sjis.data());
    int pen = x;
    for (size_t i = 0; i < sjis.size();) {
        const font::Character c = font::CharacterAt(bytes, i, sjis.size());
        for (int row = 0; row < font::kGlyphHeight; ++row) {
            const int py = y + row;
            if (py < 0 || py >= height_) continue;
            // Both widths get their leftmost pixel into bit 15, so one mask serves them: a
            // half-width row is one byte shifted up, while row 5 of a full-width glyph is bytes 10
            // and 11, high byte first.
            const unsigned bits = c.width == font::kHalfWidth
                                      ? unsigned(c.glyph[row]) << 8
                                      : unsigned(c.glyph[row * 2]) << 8 | c.glyph[row * 2 + 1];
            for (int col = 0; col < c.width; ++col) {
                const int px = pen + col;
                if ((bits & (0x8000u >> col)) && px >= 0 && px < width_)
                    pixels_[static_cast<size_t>(py) * width_ + px] = argb;
            }
        }
        pen += c.width;
        i += static_cast<size_t>(c.bytes);
    }
    return pen - x;
}

}  // namespace kit
