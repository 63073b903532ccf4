// The window's starting scale and the rectangle the picture fills.
#include <gtest/gtest.h>

#include "platform/video/scaling.h"

namespace {

using kit::PixelRect;

TEST(WindowScale, LargestWholeMultipleThatFitsWithItsTitleBar) {
    struct Case { int width, height, scale; };
    const Case cases[] = {
        {1920, 1080, 2}, {1920, 1032, 2},   // a full-HD screen, with and without a panel
        {1024, 768, 1},  {2560, 1600, 3},  {2560, 1440, 2}, {3840, 2160, 4},
        {1280, 1024, 2},                     // 960 rows and exactly the title bar's room
        {1920, 1023, 1},                     // one row short of the title bar's room at 2x
        {1279, 1080, 1},                     // one column short of 2x
        {800, 600, 1},   {640, 480, 1},    {320, 200, 1}, {0, 0, 1},  // never below 1
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + " x " + std::to_string(c.height));
        EXPECT_EQ(kit::WindowScale(c.width, c.height), c.scale);
    }
}

TEST(PictureRect, LargestCentred4By3RectangleWithBlackBars) {
    struct Case { int width, height; PixelRect picture; };
    const Case cases[] = {
        {640, 480, {0, 0, 640, 480}},
        {1280, 960, {0, 0, 1280, 960}},
        {1920, 1440, {0, 0, 1920, 1440}},
        {1920, 1080, {240, 0, 1440, 1080}},     // wide screen: bars left and right
        {2560, 1600, {214, 0, 2132, 1599}},     // 16:10, not a whole multiple
        {1280, 1024, {0, 32, 1280, 960}},       // 5:4: bars above and below
        {1281, 961, {0, 0, 1280, 960}},         // spare pixels never stretch the picture
        {1000, 600, {100, 0, 800, 600}},
        {800, 1000, {0, 200, 800, 600}},        // taller than wide
        {320, 240, {0, 0, 320, 240}},           // below 640 x 480
        {100, 500, {0, 212, 100, 75}},
        {3, 100, {1, 50, 0, 0}},                // too narrow for any picture
        {0, 0, {0, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + " x " + std::to_string(c.height));
        const PixelRect picture = kit::PictureRect(c.width, c.height);
        EXPECT_EQ(picture, c.picture) << picture.x << "," << picture.y << " " << picture.width << "x" << picture.height;
        EXPECT_EQ(picture.width * 3, picture.height * 4) << "not 4:3";
    }
}

TEST(NearestScale, WholeMultiplesAreExactOtherSizesEnlargeToTheNextOne) {
    struct Case { int width; int scale; bool whole; };
    const Case cases[] = {
        {640, 1, true}, {1280, 2, true}, {1920, 3, true}, {2560, 4, true},
        {644, 2, false}, {960, 2, false}, {1276, 2, false}, {1440, 3, false}, {2132, 4, false},
        {320, 1, false}, {4, 1, false}, {0, 1, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.width);
        const PixelRect picture{0, 0, c.width, c.width * 3 / 4};
        EXPECT_EQ(kit::NearestScale(picture), c.scale);
        EXPECT_EQ(kit::WholeMultiple(picture), c.whole);
    }
}

}  // namespace

namespace {

TEST(WholeMultipleRect, LargestWholeMultipleCentredOnBlackAndThePlayersChoice) {
    struct Case { int width, height; PixelRect picture; };
    const Case cases[] = {
        {640, 480, {0, 0, 640, 480}},
        {1920, 1080, {320, 60, 1280, 960}},     // fill would give 1440 x 1080
        {2560, 1600, {320, 80, 1920, 1440}},
        {1279, 959, {319, 239, 640, 480}},      // one pixel short of 2x
        {1280, 960, {0, 0, 1280, 960}},
        {320, 240, {0, 0, 320, 240}},           // below 640 x 480 it fills as before
        {3, 100, {1, 50, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + " x " + std::to_string(c.height));
        EXPECT_EQ(kit::WholeMultipleRect(c.width, c.height), c.picture);
        EXPECT_TRUE(c.picture.width < 640 || kit::WholeMultiple(kit::WholeMultipleRect(c.width, c.height)));
    }
    EXPECT_FALSE(kit::WholeMultiplesOnly()) << "fill is the default";
    EXPECT_EQ(kit::ChosenPictureRect(1920, 1080), kit::PictureRect(1920, 1080));
    kit::SetWholeMultiplesOnly(true);
    EXPECT_EQ(kit::ChosenPictureRect(1920, 1080), kit::WholeMultipleRect(1920, 1080));
    kit::SetWholeMultiplesOnly(false);
}

}  // namespace
