// Text in the kit's built-in font: single bytes are half-width (8 pixels),
// Shift-JIS lead and trail byte pairs full-width (16 pixels); every glyph is
// 16 pixels high. Text pixels take the blend level but not the tint.
#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>

#include "platform/draw/blit.h"
#include "platform/draw/font.h"
#include "platform/kit_internal.h"
#include "platform/kit_text.h"

namespace kit {

namespace {

// Drawn for a two-byte code the font has no glyph for: a hollow box.
constexpr uint8_t kMissingGlyph[32] = {0, 0, 0x7F, 0xFE, 0x40, 0x02, 0x40, 0x02, 0x40, 0x02, 0x40, 0x02,
                                       0x40, 0x02, 0x40, 0x02, 0x40, 0x02, 0x40, 0x02, 0x40, 0x02, 0x40, 0x02,
                                       0x40, 0x02, 0x7F, 0xFE, 0, 0};

using font::Character;
using font::CharacterAt;

// Measures at most length bytes, stopping earlier at a terminator. A length that cuts a two-byte
// character in half counts its lead byte as 8 pixels: one ASCII letter and one full-width
// character measure 16 for length 2, and 24 for length 3.
int WidthOf(const char* text, size_t length) {
    auto* bytes = reinterpret_cast<const uint8_t*>(text);
    size_t end = strnlen(text, length);
    int width = 0;
    for (size_t i = 0; i < end;) {
        Character c = CharacterAt(bytes, i, end);
        width += c.width;
        i += size_t(c.bytes);
    }
    return width;
}

// Clips pixel by pixel, so a glyph may hang over any edge of the screen. y is a long long so that
// adding the row cannot overflow near the int limit.
void DrawGlyph(Surface565& screen, int x, long long y, const Character& c, uint16_t color, int level) {
    for (int row = 0; row < font::kGlyphHeight; ++row) {
        long long py = y + row;
        if (py < 0 || py >= screen.height) continue;
        // Both widths are lined up with their leftmost pixel at bit 15, so that the one mask below
        // serves either: a half-width row 0x80 becomes 0x8000.
        unsigned bits = c.width == 8 ? unsigned(c.glyph[row]) << 8 : unsigned(c.glyph[row * 2]) << 8 | c.glyph[row * 2 + 1];
        uint16_t* line = screen.pixels + size_t(py) * size_t(screen.pitch);
        for (int col = 0; col < c.width; ++col) {
            if (!(bits & (0x8000u >> col))) continue;
            int px = x + col;
            if (px >= 0 && px < screen.width) BlendSolid(line + px, 1, color, level);
        }
    }
}

void DrawString(int x, int y, unsigned color, const char* text) {
    const DrawMode& mode = CurrentDrawMode();
    int level = mode.level;
    if (level <= 0) return;
    // The colour is 0xRRGGBB, as KitColor packs it. It is reduced to 565 and tinted once here, so
    // the glyph loop only has to blend.
    uint16_t c565 = To565((color >> 16) & 0xFF, (color >> 8) & 0xFF, color & 0xFF);
    if (mode.Tinted()) c565 = TintColor(c565, mode);
    Surface565& screen = BackBuffer();
    auto* bytes = reinterpret_cast<const uint8_t*>(text);
    size_t end = std::strlen(text);
    // Wider than int, so that a start near the int limit plus the character widths cannot
    // overflow.
    long long pen = x;
    for (size_t i = 0; i < end;) {
        Character c = CharacterAt(bytes, i, end);
        // The pen only moves right, so nothing after this point can be visible.
        if (pen >= screen.width) break;
        // Characters wholly left of the screen are skipped but still advance the pen. Those drawn
        // have a pen between -15 and width - 1, so the cast to int loses nothing.
        if (pen + c.width > 0) DrawGlyph(screen, int(pen), y, c, c565, level);
        pen += c.width;
        i += size_t(c.bytes);
    }
}

// Formats into the stack buffer first and allocates for the exact size only when that is too
// small. A formatting error gives an empty string.
std::string Format(const char* format, va_list args) {
    char small[256];
    va_list copy;
    // vsnprintf uses up the list it is given, so the first pass takes a copy and args stays fresh
    // for the second.
    va_copy(copy, args);
    int n = std::vsnprintf(small, sizeof small, format, copy);
    va_end(copy);
    if (n < 0) return {};
    // n leaves out the terminator: 255 characters fit the buffer, 256 need the second pass.
    if (size_t(n) < sizeof small) return std::string(small, size_t(n));
    std::string out(size_t(n) + 1, '\0');
    std::vsnprintf(out.data(), out.size(), format, args);
    out.resize(size_t(n));
    return out;
}

}  // namespace

namespace font {

// Requires i < end. It reports at least one byte, which is what keeps the loops in WidthOf and
// DrawString moving forward.
Character CharacterAt(const uint8_t* text, size_t i, size_t end) {
    uint8_t b = text[i];
    if (IsLeadByte(b) && i + 1 < end && IsTrailByte(text[i + 1])) {
        uint16_t index = kDoubleIndex[DoubleSlot(b, text[i + 1])];
        const uint8_t* glyph = index != 0 && index <= kDoubleGlyphCount ? kDoubleGlyphs[index] : kMissingGlyph;
        return {2, kFullWidth, glyph};
    }
    return {1, kHalfWidth, kSingleGlyphs[b]};
}

}  // namespace font

}  // namespace kit

// Out-of-range channels are clamped so they cannot spill into a neighbour: (300, -1, 16) gives
// 0xFF0010.
unsigned KitColor(int r, int g, int b) {
    return unsigned(std::clamp(r, 0, 255)) << 16 | unsigned(std::clamp(g, 0, 255)) << 8 | unsigned(std::clamp(b, 0, 255));
}

int KitDrawText(int x, int y, unsigned color, const char* text) {
    if (!text) return -1;
    kit::DrawString(x, y, color, text);
    return 0;
}

int KitDrawFormat(int x, int y, unsigned color, const char* format, ...) {
    if (!format) return -1;
    va_list args;
    va_start(args, format);
    std::string text = kit::Format(format, args);
    va_end(args);
    kit::DrawString(x, y, color, text.c_str());
    return 0;
}

int KitTextWidth(const char* text, int length) {
    if (!text || length <= 0) return 0;
    return kit::WidthOf(text, size_t(length));
}

// Uses the same formatting and character walk as KitDrawFormat, so the width matches what that
// call advances for the same arguments.
int KitFormatWidth(const char* format, ...) {
    if (!format) return 0;
    va_list args;
    va_start(args, format);
    std::string text = kit::Format(format, args);
    va_end(args);
    return kit::WidthOf(text.c_str(), text.size());
}
