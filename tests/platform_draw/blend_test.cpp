// Pixel results of image drawing on RGB565, worked out by hand from the
// documented arithmetic (channels in their own bits; r, b 0..31, g 0..63):
//   tint: c * t / 255, effective alpha: a * level / 255,
//   blend: (src * a + dst * (255 - a)) / 255, each division rounded.
#include <random>

#include "draw_fixture.h"
#include "platform/draw/blit.h"
#include "platform/kit_draw.h"
#include "platform/kit_internal.h"

namespace {

struct BlendCase {
    const char* name;
    Rgba source;
    bool alpha_channel;
    uint16_t destination;
    int blend_mode, blend_param;
    int tint_r, tint_g, tint_b;
    bool transparent;
    uint16_t expected;
};

const uint16_t kWhite = 0xFFFF, kBlack = 0, kBlue = 0x001F, kGreen = 0x07E0;

const BlendCase kBlendCases[] = {
    // (255,128,64) -> r 31, g 32, b 8.
    {"plain copy", {255, 128, 64, 255}, true, kBlue, KitBlendNone, 0, 255, 255, 255, true, Rgb565(31, 32, 8)},
    {"blend off ignores its param", {255, 128, 64, 255}, true, kBlue, KitBlendNone, 7, 255, 255, 255, true, Rgb565(31, 32, 8)},
    // r (31*128 + 127)/255 = 16, g (63*128 + 127)/255 = 32.
    {"level 128 white on black", {255, 255, 255, 255}, false, kBlack, KitBlendAlpha, 128, 255, 255, 255, true, Rgb565(16, 32, 16)},
    // b (31*128 + 31*127 + 127)/255 = 31.
    {"level 128 white on blue", {255, 255, 255, 255}, false, kBlue, KitBlendAlpha, 128, 255, 255, 255, true, Rgb565(16, 32, 31)},
    {"level 255 is a copy", {255, 255, 255, 255}, false, kBlue, KitBlendAlpha, 255, 255, 255, 255, true, kWhite},
    {"level above 255 clamps", {255, 255, 255, 255}, false, kBlue, KitBlendAlpha, 300, 255, 255, 255, true, kWhite},
    {"level 0 draws nothing", {255, 255, 255, 255}, false, kBlue, KitBlendAlpha, 0, 255, 255, 255, true, kBlue},
    {"negative level clamps to 0", {255, 255, 255, 255}, false, kBlue, KitBlendAlpha, -5, 255, 255, 255, true, kBlue},
    // g (63*64 + 127)/255 = 16.
    {"tint multiplies", {255, 255, 255, 255}, false, kBlack, KitBlendNone, 0, 128, 64, 255, true, Rgb565(16, 16, 31)},
    // (200,100,50) -> r 25, g 25, b 6; only green kept.
    {"tint keeps one channel", {200, 100, 50, 255}, false, kBlack, KitBlendNone, 0, 0, 255, 0, true, Rgb565(0, 25, 0)},
    {"tint clamps", {255, 255, 255, 255}, false, kBlack, KitBlendNone, 0, 300, -4, 255, true, Rgb565(31, 0, 31)},
    // Tint then level 128: r 31 -> 16.
    {"tint and level", {255, 255, 255, 255}, true, kBlack, KitBlendAlpha, 128, 255, 0, 0, true, Rgb565(16, 0, 0)},
    // Red at alpha 128 over green: r 16, g (63*127 + 127)/255 = 31.
    {"alpha channel 128", {255, 0, 0, 128}, true, kGreen, KitBlendNone, 0, 255, 255, 255, true, Rgb565(16, 31, 0)},
    // a = (128*128 + 127)/255 = 64; r (31*64 + 127)/255 = 8, g (63*191 + 127)/255 = 47.
    {"alpha channel 128 at level 128", {255, 0, 0, 128}, true, kGreen, KitBlendAlpha, 128, 255, 255, 255, true, Rgb565(8, 47, 0)},
    // Tinted to (31,0,0) by (255,0,0) first, then as above: r 16, g 31.
    {"alpha channel with tint", {255, 255, 255, 128}, true, kGreen, KitBlendNone, 0, 255, 0, 0, true, Rgb565(16, 31, 0)},
    {"alpha 0 leaves the screen", {255, 255, 255, 0}, true, kGreen, KitBlendNone, 0, 255, 255, 255, true, kGreen},
    {"alpha ignored when not transparent", {255, 0, 0, 0}, true, kGreen, KitBlendNone, 0, 255, 255, 255, false, Rgb565(31, 0, 0)},
    {"black is the colour key", {0, 0, 0, 255}, false, kGreen, KitBlendNone, 0, 255, 255, 255, true, kGreen},
    {"colour key needs transparency on", {0, 0, 0, 255}, false, kGreen, KitBlendNone, 0, 255, 255, 255, false, kBlack},
    // (8,4,8) is not black, though it is 565 (1,1,1).
    {"near-black is drawn", {8, 4, 8, 255}, false, kGreen, KitBlendNone, 0, 255, 255, 255, true, Rgb565(1, 1, 1)},
    {"black in an alpha image is drawn", {0, 0, 0, 255}, true, kGreen, KitBlendNone, 0, 255, 255, 255, true, kBlack},
    {"colour key at level 128", {0, 0, 0, 255}, false, kGreen, KitBlendAlpha, 128, 255, 255, 255, true, kGreen},
};

void PrintTo(const BlendCase& c, std::ostream* os) { *os << c.name; }

class BlendTable : public DrawTest, public ::testing::WithParamInterface<BlendCase> {};

TEST_P(BlendTable, DrawsTheHandWorkedPixel) {
    const BlendCase& c = GetParam();
    // 19 wide: two full eight-pixel groups and a tail of three.
    const int w = 19, h = 3, x0 = 5, y0 = 7;
    int image = SolidImage(w, h, c.source, c.alpha_channel);
    ASSERT_GE(image, 0);
    FillBackBuffer(c.destination);
    KitSetBlendMode(c.blend_mode, c.blend_param);
    KitSetDrawBright(c.tint_r, c.tint_g, c.tint_b);
    ASSERT_EQ(KitDrawImage(x0, y0, image, c.transparent), 0);
    for (int y = y0 - 1; y <= y0 + h; ++y) {
        for (int x = x0 - 1; x <= x0 + w; ++x) {
            bool inside = x >= x0 && x < x0 + w && y >= y0 && y < y0 + h;
            ASSERT_EQ(BackPixel(x, y), inside ? c.expected : c.destination) << "at " << x << "," << y;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, BlendTable, ::testing::ValuesIn(kBlendCases),
                         [](const auto& info) {
                             std::string name = info.param.name;
                             for (char& ch : name)
                                 if (!isalnum(static_cast<unsigned char>(ch))) ch = '_';
                             return name;
                         });

// Mixed rows (opaque, clear and partial runs of every length) drawn by the
// span blitter must match the one-pixel reference for every mode.
// Wide rows are cut into spans; narrow ones (sprites) are drawn as one; big
// pictures are tinted on the fly rather than from a tinted copy.
class SpanBlitter : public DrawTest, public ::testing::WithParamInterface<std::pair<int, int>> {};

TEST_P(SpanBlitter, MatchesPixelReference) {
    const int w = GetParam().first, h = GetParam().second;
    std::mt19937 random(12345);
    std::vector<Rgba> pixels(size_t(w) * h);
    for (int y = 0; y < h; ++y) {
        int x = 0;
        while (x < w) {
            int run = 1 + int(random() % 20);
            unsigned kind = random() % 3;
            for (int i = 0; i < run && x < w; ++i, ++x) {
                uint8_t a = kind == 0 ? 255 : kind == 1 ? 0 : uint8_t(1 + random() % 254);
                pixels[size_t(y) * w + x] = {uint8_t(random()), uint8_t(random()), uint8_t(random()), a};
            }
        }
    }
    WritePng(Path("mixed.png"), w, h, pixels, true);
    int image = KitLoadImage(Path("mixed.png").c_str());
    ASSERT_GE(image, 0);

    struct Mode { int level; int r, g, b; };
    const Mode modes[] = {{255, 255, 255, 255}, {128, 255, 255, 255}, {255, 10, 200, 90}, {77, 255, 0, 128}};
    for (const Mode& m : modes) {
        std::vector<uint16_t> before(size_t(w) * h);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) before[size_t(y) * w + x] = BackPixel(x + 3, y + 2) = uint16_t(random());
        KitSetBlendMode(m.level == 255 ? KitBlendNone : KitBlendAlpha, m.level);
        KitSetDrawBright(m.r, m.g, m.b);
        KitDrawImage(3, 2, image, 1);
        kit::DrawMode mode;
        mode.level = m.level;
        mode.tint_r = uint8_t(m.r), mode.tint_g = uint8_t(m.g), mode.tint_b = uint8_t(m.b);
        for (int y = 0; y < h; ++y) {
            for (int x = 0; x < w; ++x) {
                const Rgba& p = pixels[size_t(y) * w + x];
                uint16_t want = kit::BlendPixel(before[size_t(y) * w + x], kit::To565(p.r, p.g, p.b), p.a, mode);
                ASSERT_EQ(BackPixel(x + 3, y + 2), want) << "level " << m.level << " at " << x << "," << y;
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Sizes, SpanBlitter,
                         ::testing::Values(std::pair{77, 9}, std::pair{24, 9}, std::pair{5, 9}, std::pair{300, 230}));

// A picture as wide as the screen, drawn with transparency on at the left
// edge, plain, blended and tinted: when every pixel is opaque it is drawn as
// if transparency were off (plain, its rows are one copy), which must give
// what the pixel reference gives; one clear pixel must keep it on the span
// path and leave the screen's pixel there.
TEST_F(DrawTest, ScreenWidePictureDrawsLikeTheReference) {
    const int w = 640, h = 40;
    std::mt19937 random(99);
    for (bool one_clear : {false, true}) {
        std::vector<Rgba> pixels(size_t(w) * h);
        for (Rgba& p : pixels) p = {uint8_t(random()), uint8_t(random()), uint8_t(random()), 255};
        if (one_clear) pixels[size_t(17) * w + 300].a = 0;
        WritePng(Path("wide.png"), w, h, pixels, true);
        const int image = KitLoadImage(Path("wide.png").c_str());
        ASSERT_GE(image, 0);
        struct Mode { int level; uint8_t r, g, b; };
        for (const Mode m : {Mode{255, 255, 255, 255}, Mode{128, 255, 255, 255}, Mode{200, 10, 200, 90}}) {
            const int level = m.level;
            for (int top : {0, 100, -7, 470}) {
                std::vector<uint16_t> before(size_t(w) * 480);
                for (int y = 0; y < 480; ++y)
                    for (int x = 0; x < w; ++x) before[size_t(y) * w + x] = BackPixel(x, y) = uint16_t(random());
                KitSetBlendMode(level == 255 ? KitBlendNone : KitBlendAlpha, level);
                KitSetDrawBright(m.r, m.g, m.b);
                KitDrawImage(0, top, image, 1);
                kit::DrawMode mode;
                mode.level = level;
                mode.tint_r = m.r, mode.tint_g = m.g, mode.tint_b = m.b;
                for (int y = 0; y < 480; ++y) {
                    for (int x = 0; x < w; ++x) {
                        uint16_t want = before[size_t(y) * w + x];
                        if (y >= top && y < top + h) {
                            const Rgba& p = pixels[size_t(y - top) * w + x];
                            want = kit::BlendPixel(want, kit::To565(p.r, p.g, p.b), p.a, mode);
                        }
                        ASSERT_EQ(BackPixel(x, y), want) << "clear pixel " << one_clear << ", level " << level
                                                         << ", top " << top << " at " << x << "," << y;
                    }
                }
            }
        }
        KitDeleteImage(image);
    }
    KitSetBlendMode(KitBlendNone, 0);
    KitSetDrawBright(255, 255, 255);
}

// The rounded division by 255 used throughout must be exact over the range
// the blend can reach.
TEST(Div255, RoundsToNearestOverTheBlendRange) {
    for (unsigned x = 0; x <= 255u * 255u; ++x) ASSERT_EQ(kit::Div255Round(x), (x + 127) / 255) << x;
}

}  // namespace
