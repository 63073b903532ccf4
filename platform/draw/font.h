// The kit's built-in 16-dot font, generated at build time from a bitmap font
// (tools/fontgen) and indexed by Shift-JIS code.
#pragma once
#include <cstddef>
#include <cstdint>

namespace kit::font {

enum { kGlyphHeight = 16, kHalfWidth = 8, kFullWidth = 16 };

// Half-width glyphs by byte value, one byte per row, bit 7 leftmost. Codes
// without a glyph are blank.
extern const uint8_t kSingleGlyphs[256][16];
// Two-byte codes: (lead, trail) -> index into kDoubleGlyphs, 0 for none.
extern const uint16_t kDoubleIndex[60 * 188];
// Two bytes per row, bit 7 of the first byte leftmost; entry 0 is blank.
extern const uint8_t kDoubleGlyphs[][32];
extern const int kDoubleGlyphCount;

inline bool IsLeadByte(uint8_t b) { return (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC); }
inline bool IsTrailByte(uint8_t b) { return b >= 0x40 && b <= 0xFC && b != 0x7F; }

// Index into kDoubleIndex of a valid lead and trail byte pair.
inline int DoubleSlot(uint8_t lead, uint8_t trail) {
    int l = lead <= 0x9F ? lead - 0x81 : lead - 0xE0 + 31;
    int t = trail <= 0x7E ? trail - 0x40 : trail - 0x80 + 63;
    return l * 188 + t;
}

// One character of Shift-JIS text: its bytes, its width and its glyph (one
// byte per row when 8 wide, two when 16). `end` is the first byte not to
// read; a lead byte without a valid trail byte before it stands alone as one
// half-width blank, and a two-byte code without a glyph draws a hollow box.
struct Character {
    int bytes;              // 1 or 2
    int width;              // 8 or 16
    const uint8_t* glyph;
};
Character CharacterAt(const uint8_t* text, size_t i, size_t end);

}  // namespace kit::font
