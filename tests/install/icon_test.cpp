// The desktop icons against the window icon's art: the same picture at every
// size, crisp where the size is a multiple of the art's.
#include <gtest/gtest.h>

#include "platform/video/icon_art.h"
#include "tools/mediagen/icons.h"

namespace {

mediagen::Rgba ArtAt(int x, int y) {
    const uint32_t argb = kit::IconArt()[size_t(y * kit::kIconArtSize + x)];
    return {uint8_t(argb >> 16), uint8_t(argb >> 8), uint8_t(argb), uint8_t(argb >> 24)};
}

TEST(DesktopIcon, MultiplesOfTheArtRepeatEachArtPixelAsABlock) {
    for (int size : {32, 64, 128, 256}) {
        const mediagen::Image icon = mediagen::MakeIcon(size);
        ASSERT_EQ(icon.width, size);
        ASSERT_EQ(icon.height, size);
        const int block = size / kit::kIconArtSize;
        int wrong = 0;
        for (int y = 0; y < size; ++y)
            for (int x = 0; x < size; ++x) {
                const mediagen::Rgba art = ArtAt(x / block, y / block);
                // A clear pixel's colour does not matter.
                const mediagen::Rgba got = icon.At(x, y);
                if (art.a == 0 ? got.a != 0 : !(got == art)) ++wrong;
            }
        EXPECT_EQ(wrong, 0) << size;
    }
}

TEST(DesktopIcon, OtherSizesKeepTheArtsColoursWhereTheyCoverOneArtPixel) {
    // At 16 px every icon pixel covers 2 x 2 art pixels: where all four are
    // the same, the icon shows exactly that colour; corners stay clear.
    const mediagen::Image small = mediagen::MakeIcon(16);
    ASSERT_EQ(small.width, 16);
    int uniform = 0;
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x) {
            const mediagen::Rgba a = ArtAt(2 * x, 2 * y);
            if (a == ArtAt(2 * x + 1, 2 * y) && a == ArtAt(2 * x, 2 * y + 1) && a == ArtAt(2 * x + 1, 2 * y + 1)) {
                ++uniform;
                EXPECT_TRUE(small.At(x, y) == a) << x << "," << y;
            }
        }
    EXPECT_GT(uniform, 100);
    // At 48 px the art's pixel (x, y) lies wholly under icon pixels 3x/2 .. :
    // the pixel at the centre of a 3 x 3 block of one colour shows it.
    const mediagen::Image mid = mediagen::MakeIcon(48);
    ASSERT_EQ(mid.width, 48);
    for (int y = 1; y + 1 < kit::kIconArtSize; y += 2)
        for (int x = 1; x + 1 < kit::kIconArtSize; x += 2) {
            const mediagen::Rgba a = ArtAt(x, y);
            bool same = true;
            for (int dy = -1; dy <= 1; ++dy)
                for (int dx = -1; dx <= 1; ++dx) same = same && ArtAt(x + dx, y + dy) == a;
            if (same) EXPECT_TRUE(mid.At(x * 3 / 2, y * 3 / 2) == a) << x << "," << y;
        }
    EXPECT_EQ(mid.At(0, 0).a, 0);
}

}  // namespace
