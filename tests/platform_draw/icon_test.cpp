// The window icon of resource 1: 32 x 32 ARGB, transparent outside its tile.
#include <png.h>

#include <cstdlib>
#include <set>

#include "draw_fixture.h"
#include "platform/video/video.h"

namespace {

// Checks the icon's size, the alpha at two corners and the middle, and the number of distinct
// colours, then that three other ids give a width of 0. With TESSEL_FRAME_DIR set it also writes
// the icon as an enlarged PNG, reading the pixels the size and null checks have already vouched
// for.
TEST(WindowIcon, ResourceOneIsA32PixelTileWithClearCorners) {
    kit::IconPixels icon = kit::WindowIcon(1);
    ASSERT_EQ(icon.width, 32);
    ASSERT_EQ(icon.height, 32);
    ASSERT_NE(icon.argb, nullptr);
    EXPECT_EQ(icon.argb[0] >> 24, 0u);                 // corner cut off
    EXPECT_EQ(icon.argb[31 * 32 + 31] >> 24, 0u);
    EXPECT_EQ(icon.argb[16 * 32 + 16] >> 24, 0xFFu);   // inside the tile
    std::set<uint32_t> colours(icon.argb, icon.argb + 32 * 32);
    EXPECT_GE(colours.size(), 6u);                      // blocks, ball, paddle, ground
    for (int id : {0, 2, -1}) EXPECT_EQ(kit::WindowIcon(id).width, 0) << id;

    if (const char* dir = std::getenv("TESSEL_FRAME_DIR")) {   // to look at, enlarged 8 times
        std::vector<uint8_t> rgba(256 * 256 * 4);
        for (int y = 0; y < 256; ++y)
            for (int x = 0; x < 256; ++x) {
                // Each icon pixel fills an 8 x 8 block: x = 17, y = 9 reads column 2 of row 1,
                // index 34.
                uint32_t p = icon.argb[(y / 8) * 32 + x / 8];
                uint8_t* o = &rgba[(size_t(y) * 256 + x) * 4];
                o[0] = uint8_t(p >> 16), o[1] = uint8_t(p >> 8), o[2] = uint8_t(p), o[3] = uint8_t(p >> 24);
            }
        png_image image{};
        image.version = PNG_IMAGE_VERSION;
        image.width = image.height = 256;
        image.format = PNG_FORMAT_RGBA;
        EXPECT_TRUE(png_image_write_to_file(&image, (std::string(dir) + "/icon.png").c_str(), 0, rgba.data(), 0, nullptr));
    }
}

}  // namespace
