// A whole test frame of the kinds of drawing the game does: ASCII and
// Shift-JIS text, digits in the score colours, and a picture blended over
// them. Checked at a few places; the PNG goes to $TESSEL_FRAME_DIR when set,
// to be looked at.
#include <iconv.h>

#include <cstdlib>

#include "draw_fixture.h"
#include "platform/kit_draw.h"
#include "platform/kit_headless.h"
#include "platform/kit_text.h"

namespace {

std::string ToShiftJis(const std::string& utf8) {
    iconv_t cd = iconv_open("CP932", "UTF-8");
    if (cd == iconv_t(-1)) return {};
    std::string out(utf8.size() * 2 + 4, '\0');
    char* in = const_cast<char*>(utf8.data());
    char* op = out.data();
    size_t il = utf8.size(), ol = out.size();
    size_t result = iconv(cd, &in, &il, &op, &ol);
    iconv_close(cd);
    if (result == size_t(-1)) return {};
    out.resize(out.size() - ol);
    return out;
}

// Seven-segment digits, 30 x 60 each, white with soft (half alpha) edges.
std::vector<Rgba> DigitSheet() {
    const char* segments[10] = {"abcdef", "bc", "abdeg", "abcdg", "bcfg", "acdfg", "acdefg", "abc", "abcdefg", "abcdfg"};
    std::vector<Rgba> px(300 * 60, Rgba{0, 0, 0, 0});
    auto fill = [&](int d, int x0, int y0, int w, int h) {
        for (int y = y0 - 1; y < y0 + h + 1; ++y)
            for (int x = x0 - 1; x < x0 + w + 1; ++x) {
                bool edge = y < y0 || y >= y0 + h || x < x0 || x >= x0 + w;
                Rgba& p = px[size_t(y) * 300 + d * 30 + x];
                if (!edge) p = {255, 255, 255, 255};
                else if (p.a == 0) p = {255, 255, 255, 128};
            }
    };
    for (int d = 0; d < 10; ++d)
        for (const char* s = segments[d]; *s; ++s) switch (*s) {
                case 'a': fill(d, 6, 4, 18, 4); break;
                case 'b': fill(d, 22, 6, 4, 23); break;
                case 'c': fill(d, 22, 31, 4, 23); break;
                case 'd': fill(d, 6, 52, 18, 4); break;
                case 'e': fill(d, 4, 31, 4, 23); break;
                case 'f': fill(d, 4, 6, 4, 23); break;
                case 'g': fill(d, 6, 28, 18, 4); break;
            }
    return px;
}

void DrawNumber(const int* digits, int value, int x, int y, int count) {
    for (int i = count - 1; i >= 0; --i, value /= 10) KitDrawImage(x + 30 * i, y, digits[value % 10], 1);
}

TEST_F(DrawTest, TestFrameShowsTextDigitsAndBlending) {
    const char* lines[] = {"セーブデータを改造した可能性があります。",
                           "改造した場合はdata.datを削除し、もう一度起動させてください。",
                           "※この場合、ハイスコアなどのデータが失われます。",
                           "心当たりのない方は、K-VAまでお知らせください。"};
    KitDrawText(0, 0, KitColor(255, 0, 0), "ERROR!");
    for (int i = 0; i < 4; ++i) {
        std::string sjis = ToShiftJis(lines[i]);
        ASSERT_FALSE(sjis.empty()) << i;
        KitDrawText(0, i == 3 ? 80 : 16 + 16 * i, KitColor(255, 0, 0), sjis.c_str());
    }
    KitDrawText(0, 112, KitColor(255, 255, 255), "VER:0.4.0.4 Pre-Alpha  0123456789 !\"#$%&'()*+,-./:;<=>?@[\\]^_`{|}~");
    KitDrawFormat(0, 128, KitColor(0, 255, 255), "HI-SCORE:%08d  abcdefghijklmnopqrstuvwxyz", 1234567);
    KitDrawText(0, 144, KitColor(255, 255, 0), ToShiftJis("ｳｨﾝﾄﾞｳﾓｰﾄﾞ ウィンドウモードで起動しますか？").c_str());

    WritePng(Path("num.png"), 300, 60, DigitSheet(), true);
    int digits[10];
    ASSERT_EQ(KitLoadDivImage(Path("num.png").c_str(), 10, 10, 1, 30, 60, digits), 0);
    KitSetDrawBright(0, 0, 255);
    DrawNumber(digits, 12345678, 400, 180, 8);
    KitSetDrawBright(0, 255, 0);
    DrawNumber(digits, 7, 580, 250, 2);
    KitSetDrawBright(255, 0, 0);
    DrawNumber(digits, 90, 400, 320, 8);
    KitSetDrawBright(255, 255, 255);

    // A soft-edged disc at blend level 128 over the text and the digits.
    std::vector<Rgba> disc(200 * 200);
    for (int y = 0; y < 200; ++y)
        for (int x = 0; x < 200; ++x) {
            int d2 = (x - 100) * (x - 100) + (y - 100) * (y - 100);
            uint8_t a = d2 < 80 * 80 ? 255 : d2 < 100 * 100 ? uint8_t(255 * (100 * 100 - d2) / (100 * 100 - 80 * 80)) : 0;
            disc[size_t(y) * 200 + x] = {uint8_t(x + 55), 80, uint8_t(255 - x), a};
        }
    WritePng(Path("disc.png"), 200, 200, disc, true);
    int disc_image = KitLoadImage(Path("disc.png").c_str());
    KitSetBlendMode(KitBlendAlpha, 128);
    KitDrawImage(300, 60, disc_image, 1);
    KitSetBlendMode(KitBlendNone, 0);

    // Every text line has red pixels and nothing is drawn in the empty line.
    for (int y0 : {0, 16, 32, 48, 80}) {
        int red = 0;
        for (int y = y0; y < y0 + 16; ++y)
            for (int x = 0; x < 300; ++x) red += BackPixel(x, y) == Rgb565(31, 0, 0);
        EXPECT_GT(red, 20) << "line at " << y0;
    }
    for (int y = 64; y < 80; ++y)
        for (int x = 0; x < 300; ++x) ASSERT_EQ(BackPixel(x, y), 0) << x << "," << y;
    // Segments in their tints: the 8 ending 12345678 has b; the last 0 of 90
    // has a; the 7 (second of two at 580) has a.
    EXPECT_EQ(BackPixel(400 + 7 * 30 + 24, 180 + 15), Rgb565(0, 0, 31));
    EXPECT_EQ(BackPixel(400 + 7 * 30 + 15, 320 + 6), Rgb565(31, 0, 0));
    EXPECT_EQ(BackPixel(610 + 15, 250 + 6), Rgb565(0, 63, 0));
    const char* out_dir = std::getenv("TESSEL_FRAME_DIR");
    std::string out = out_dir ? std::string(out_dir) + "/draw-test-frame.png" : Path("frame.png");
    EXPECT_EQ(KitWriteBackBufferPng(out.c_str()), 0);
}

}  // namespace
