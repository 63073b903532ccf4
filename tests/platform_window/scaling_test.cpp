// The window's starting scale and the rectangle the picture fills.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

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

// The one-pass plan along one axis: every output pixel accounted for, whole
// multiples as plain repeats, and between them at most one blended pixel at
// each boundary between frame pixels, weighted as smoothing the
// nearest-neighbour enlargement would.
TEST(SharpAxisPlan, RepeatsAndOneBlendPerBoundaryCoverTheOutput) {
    struct Case { int frame, output; };
    const Case cases[] = {
        {640, 640}, {640, 1280}, {640, 1920}, {480, 1440},   // whole multiples
        {640, 1440}, {480, 1080}, {640, 2132}, {480, 1599},  // full-HD and 16:10 screens
        {640, 644}, {640, 1276}, {640, 7680},                // just above and below multiples, 8K
        {640, 320}, {640, 100}, {4, 3},                     // below the frame's size
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.frame) + " -> " + std::to_string(c.output));
        const kit::SharpAxis axis = kit::SharpAxisPlan(c.frame, c.output);
        ASSERT_EQ(axis.repeats.size(), static_cast<size_t>(c.frame));
        ASSERT_EQ(axis.blend.size(), static_cast<size_t>(c.frame));
        EXPECT_EQ(axis.blend.back(), 0) << "blends past the last pixel";
        const int scale = (c.output + c.frame - 1) / c.frame;
        // Walk the plan as the scaler does and hold each output pixel to the
        // sample smoothing takes at its centre.
        int x = 0;
        for (int p = 0; p < c.frame; ++p) {
            for (int n = 0; n < axis.repeats[p] + (axis.blend[p] != 0); ++n, ++x) {
                const double texel = (x + 0.5) * c.frame * scale / c.output - 0.5;
                const int first = static_cast<int>(texel);
                const int from = std::min(first / scale, c.frame - 1);
                const int to = std::min((first + 1) / scale, c.frame - 1);
                // Where between frame pixels the sample lies: smoothing mixes
                // two texels only where they show different frame pixels.
                const double sampled = from + (from != to ? texel - first : 0.0);
                const double toward = static_cast<double>(axis.blend[p]) / kit::kBlendSteps;
                const double planned = p + (n < axis.repeats[p] ? 0.0 : toward);
                ASSERT_NEAR(planned, sampled, 0.5 / kit::kBlendSteps + 1e-9) << "output pixel " << x;
            }
        }
        EXPECT_EQ(x, c.output) << "output pixels planned";
        if (c.output % c.frame == 0) {
            for (int p = 0; p < c.frame; ++p) {
                ASSERT_EQ(axis.repeats[p], c.output / c.frame);
                ASSERT_EQ(axis.blend[p], 0);
            }
        }
    }
    EXPECT_TRUE(kit::SharpAxisPlan(640, 0).repeats == std::vector<uint16_t>(640, 0));
    EXPECT_TRUE(kit::SharpAxisPlan(0, 640).repeats.empty());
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
