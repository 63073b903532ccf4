// The built-in font: widths of ASCII, Shift-JIS and mixed text, glyph
// pixels, colour and blending, clipping, and coverage of the Japanese set.
#include <iconv.h>

#include <cstring>

#include "draw_fixture.h"
#include "platform/draw/font.h"
#include "platform/kit_draw.h"
#include "platform/kit_text.h"

namespace {

struct WidthCase {
    const char* text;
    int length;
    int expected;
};

TEST(TextWidth, CountsHalfAndFullWidthCharacters) {
    const WidthCase cases[] = {
        {"", 0, 0},
        {"A", 1, 8},
        {"Now Loading...", 14, 112},
        {"\x82\xa0", 2, 16},                      // hiragana a
        {"A\x82\xa0" "B", 4, 32},                 // mixed
        {"\xb1\xb2", 2, 16},                      // half-width katakana
        {"\x93\xfa\x96\x7b", 4, 32},              // two kanji, the second with a trail below 0x80
        {"Hello", 3, 24},                         // length shorter than the text
        {"\x82\xa0", 1, 8},                       // cut inside a character: the lead stands alone
        {"AB", 10, 16},                           // length past the terminator stops at it
        {"A\x82", 2, 16},                         // lone lead byte at the end
        {"abc", 0, 0},
        {"abc", -5, 0},
    };
    for (const WidthCase& c : cases)
        EXPECT_EQ(KitTextWidth(c.text, c.length), c.expected) << "\"" << c.text << "\" length " << c.length;
}

TEST(TextWidth, FormattedWidthFollowsTheFormattedText) {
    EXPECT_EQ(KitFormatWidth("HI-SCORE:%08d", 1234), 17 * 8);
    EXPECT_EQ(KitFormatWidth("SPEED:%d", 99), 8 * 8);
    EXPECT_EQ(KitFormatWidth("%s\x82\xa0", "ab"), 32);
    std::string long_text(1000, 'x');
    EXPECT_EQ(KitFormatWidth("%s!", long_text.c_str()), 1001 * 8);
}

// Column masks of a few rows of glyphs from the font source, each row
// widened one pixel to the right for the heavier face.
TEST_F(DrawTest, GlyphPixelsAreTheEmboldenedFontRows) {
    struct GlyphRow { const char* text; int row; const char* columns; };
    const GlyphRow cases[] = {
        {"|", 1, "........"}, {"|", 5, "....##.."},
        {"H", 5, ".##...##"}, {"H", 8, ".#######"}, {"H", 2, "........"},
        {"-", 9, "..#####."},
    };
    for (const GlyphRow& c : cases) {
        FillBackBuffer(0);
        KitDrawText(100, 50, KitColor(255, 255, 255), c.text);
        std::string seen;
        for (int x = 0; x < 8; ++x) seen += BackPixel(100 + x, 50 + c.row) == 0xFFFF ? '#' : '.';
        EXPECT_EQ(seen, c.columns) << c.text << " row " << c.row;
    }
}

TEST_F(DrawTest, TextStaysInsideItsCells) {
    FillBackBuffer(0);
    KitDrawText(16, 16, KitColor(255, 255, 255), "W\x88\x9f@");   // 8 + 16 + 8 pixels wide
    int inside = 0;
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 80; ++x) {
            bool in_cells = x >= 16 && x < 48 && y >= 16 && y < 32;
            if (BackPixel(x, y) != 0) {
                ASSERT_TRUE(in_cells) << x << "," << y;
                ++inside;
            }
        }
    EXPECT_GT(inside, 40);
}

TEST_F(DrawTest, TextTakesTheBlendLevelAndTheTint) {
    struct ColourCase { int level; int tint_r, tint_g, tint_b; uint16_t expected; };
    // Red (31,0,0) over black at level 128: (31*128 + 127)/255 = 16; the
    // tint multiplies the colour first, as it does an image's pixels.
    const ColourCase cases[] = {{255, 255, 255, 255, Rgb565(31, 0, 0)},
                                {128, 255, 255, 255, Rgb565(16, 0, 0)},
                                {255, 0, 255, 255, Rgb565(0, 0, 0)},
                                {255, 128, 0, 0, Rgb565(16, 0, 0)},
                                {128, 128, 255, 255, Rgb565(8, 0, 0)}};
    for (const ColourCase& c : cases) {
        FillBackBuffer(0);
        KitSetBlendMode(c.level == 255 ? KitBlendNone : KitBlendAlpha, c.level);
        KitSetDrawBright(c.tint_r, c.tint_g, c.tint_b);
        KitDrawText(0, 0, KitColor(255, 0, 0), "|");
        EXPECT_EQ(BackPixel(4, 5), c.expected) << c.level << " " << c.tint_r;
    }
    FillBackBuffer(0);
    KitSetBlendMode(KitBlendNone, 255);
    KitSetDrawBright(0, 0, 255);
    KitDrawText(0, 0, KitColor(255, 255, 255), "|");
    EXPECT_EQ(BackPixel(4, 5), Rgb565(0, 0, 31));   // white under a blue tint
    KitSetDrawBright(255, 255, 255);
    FillBackBuffer(0);
    KitSetBlendMode(KitBlendAlpha, 0);
    KitDrawText(0, 0, KitColor(255, 0, 0), "|");
    EXPECT_EQ(BackPixel(4, 5), 0);
}

TEST_F(DrawTest, FormatDrawsTheFormattedText) {
    KitDrawFormat(0, 0, KitColor(255, 255, 255), "%d", 1);
    KitDrawText(0, 16, KitColor(255, 255, 255), "1");
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 8; ++x) ASSERT_EQ(BackPixel(x, y), BackPixel(x, y + 16)) << x << "," << y;
}

TEST_F(DrawTest, TextIsClippedAtTheEdges) {
    const int places[][2] = {{-4, -8}, {636, 470}, {-100000, 0}, {0, 100000}, {630, -15}, {INT32_MIN, INT32_MIN}, {INT32_MAX, INT32_MAX}, {0, INT32_MAX - 3}};
    for (auto& p : places) {
        FillBackBuffer(0);
        EXPECT_EQ(KitDrawText(p[0], p[1], KitColor(255, 255, 255), "HH\x88\x9fHH"), 0);
    }
    // The part of "H" that is on screen is drawn.
    FillBackBuffer(0);
    KitDrawText(-4, -8, KitColor(255, 255, 255), "H");
    EXPECT_EQ(BackPixel(2, 0), 0xFFFF);   // column 6 of row 8 ("H" bar)
    EXPECT_EQ(KitDrawText(0, 0, 0, nullptr), -1);
}

// Every code of JIS X 0208 and every half-width katakana has a glyph of its
// own; the assigned cells are those the EUC-JP decoder accepts.
TEST(FontCoverage, EveryJisX0208CharacterHasAGlyph) {
    iconv_t cd = iconv_open("UTF-32LE", "EUC-JP");
    ASSERT_NE(cd, iconv_t(-1));
    int assigned = 0, missing = 0;
    std::string first_missing;
    for (int row = 1; row <= 94; ++row) {
        for (int cell = 1; cell <= 94; ++cell) {
            char in[2] = {char(0xA0 + row), char(0xA0 + cell)};
            char out[8];
            char* ip = in;
            char* op = out;
            size_t il = 2, ol = sizeof out;
            iconv(cd, nullptr, nullptr, nullptr, nullptr);
            if (iconv(cd, &ip, &il, &op, &ol) == size_t(-1) || ol != 4) continue;
            ++assigned;
            // JIS row/cell to Shift-JIS.
            int lead = (row + 1) / 2 + (row <= 62 ? 0x80 : 0xC0);
            int trail = row % 2 ? cell + 0x3F + (cell >= 64 ? 1 : 0) : cell + 0x9E;
            if (kit::font::kDoubleIndex[kit::font::DoubleSlot(uint8_t(lead), uint8_t(trail))] == 0) {
                ++missing;
                if (first_missing.empty()) first_missing = std::to_string(row) + "-" + std::to_string(cell);
            }
        }
    }
    iconv_close(cd);
    EXPECT_GE(assigned, 6879);
    EXPECT_EQ(missing, 0) << "first missing row-cell " << first_missing;
    for (int code = 0xA1; code <= 0xDF; ++code) {
        bool any = false;
        for (int r = 0; r < 16; ++r) any = any || kit::font::kSingleGlyphs[code][r] != 0;
        EXPECT_TRUE(any) << std::hex << code;
    }
}

}  // namespace
