// The processor's scaling pass below the presenter: RGB565 widened to the
// colours SDL makes of it, every kernel set the processor runs giving the
// portable set's pixels exactly, inside the picture and nowhere else, and
// output that holds the last frame rewritten only where the frame changed.
// (presenter_test.cpp holds the pass against sharp bilinear itself.)
#include <SDL.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/video/colour_expansion.h"
#include "platform/video/sharp_scaler.h"

namespace {

TEST(ColourExpansion, EveryRgb565ColourAsSdlWidensIt) {
    std::vector<uint16_t> colours(65536);
    for (size_t i = 0; i < colours.size(); ++i) colours[i] = static_cast<uint16_t>(i);
    std::vector<uint32_t> by_sdl(colours.size()), in_bulk(colours.size()), one_by_one(colours.size());
    ASSERT_EQ(SDL_ConvertPixels(256, 256, SDL_PIXELFORMAT_RGB565, colours.data(), 512, SDL_PIXELFORMAT_RGB888,
                                by_sdl.data(), 1024),
              0);
    kit::ExpandRgb565(colours.data(), in_bulk.data(), static_cast<int>(colours.size()));
    for (size_t i = 0; i < colours.size(); ++i) kit::ExpandRgb565(&colours[i], &one_by_one[i], 1);
    for (size_t i = 0; i < colours.size(); ++i) {
        // The opaque byte as SDL fills it too: the window's pixels get it as is.
        ASSERT_EQ(in_bulk[i], by_sdl[i]) << "RGB565 " << std::hex << i << ", eight at a time";
        ASSERT_EQ(one_by_one[i], by_sdl[i]) << "RGB565 " << std::hex << i << ", one at a time";
    }
}

class ScalerKernels : public ::testing::TestWithParam<const kit::SharpKernels*> {};

// Output sizes: 1x, 2x and 3x (copies only); full HD's 1440 x 1080 and
// 2.5x (blends along both axes); 1436 x 1077, whose rows end inside a group
// of eight; and 700 x 525, too close to the frame's width for groups, so
// that each set falls back on widening by runs.
TEST_P(ScalerKernels, GiveThePortablePixelsInsideThePictureOnly) {
    std::vector<uint16_t> frame(kit::kPictureWidth * kit::kPictureHeight);
    for (size_t i = 0; i < frame.size(); ++i) frame[i] = static_cast<uint16_t>((i * 2654435761u) >> 11);
    struct Size { int width, height; };
    for (const Size size : {Size{640, 480}, Size{1280, 960}, Size{1920, 1440}, Size{1440, 1080}, Size{1600, 1200},
                            Size{1436, 1077}, Size{700, 525}}) {
        SCOPED_TRACE(std::to_string(size.width) + " x " + std::to_string(size.height));
        // A margin of sentinel pixels right of and below the picture.
        constexpr uint32_t kSentinel = 0x12345678;
        const int pitch = size.width + 13;
        std::vector<uint32_t> expected(static_cast<size_t>(pitch) * (size.height + 2), kSentinel);
        std::vector<uint32_t> got(expected.size(), kSentinel);
        kit::SharpScaler portable(kit::kPortableSharpKernels), tried(*GetParam());
        portable.Resize(size.width, size.height);
        tried.Resize(size.width, size.height);
        portable.Scale(frame.data(), kit::kPictureWidth * 2, expected.data(), pitch * 4);
        tried.Scale(frame.data(), kit::kPictureWidth * 2, got.data(), pitch * 4);
        int differing = 0, first = -1, outside_written = 0;
        for (size_t i = 0; i < got.size(); ++i) {
            const bool inside = static_cast<int>(i % pitch) < size.width && static_cast<int>(i / pitch) < size.height;
            if (!inside) outside_written += got[i] != kSentinel || expected[i] != kSentinel;
            if (got[i] != expected[i] && differing++ == 0) first = static_cast<int>(i);
        }
        EXPECT_EQ(differing, 0) << "the first at " << first % pitch << ", " << first / pitch;
        EXPECT_EQ(outside_written, 0);
    }
}

// Widening part of a row, as a change in a row asks for: the output columns
// of the frame pixels asked for come out as the whole row's do, from the
// frame pixels they read alone (every other frame pixel and output pixel
// starts as garbage). Single pixels at both ends and inside, short runs,
// and the whole row, at sizes that copy, blend, end inside a group, and
// have no groups.
TEST_P(ScalerKernels, WidenAnySpanOfFramePixelsAsTheWholeRow) {
    std::vector<uint32_t> frame_row(kit::kPictureWidth + 8);
    for (size_t i = 0; i < frame_row.size(); ++i)
        frame_row[i] = 0xFF000000u | static_cast<uint32_t>(i * 2654435761u >> 8);
    constexpr uint32_t kGarbage = 0x00C0FFEE;
    for (const int width : {1280, 1440, 1600, 1436, 1920, 700}) {
        const kit::WidenPlan plan = kit::PlanWiden(width);
        const size_t padded = (static_cast<size_t>(width) + 7) / 8 * 8;
        const auto check = [&](kit::WidenFunction widen, const char* how) {
            std::vector<uint32_t> whole(padded);
            widen(frame_row.data(), plan, {0, kit::kPictureWidth}, whole.data());
            const kit::Span all = kit::OutputColumns(plan, {0, kit::kPictureWidth});
            EXPECT_TRUE(all.begin == 0 && all.end == width);
            for (const kit::Span pixels : {kit::Span{0, 1}, kit::Span{639, 640}, kit::Span{5, 6}, kit::Span{100, 180},
                                           kit::Span{317, 322}, kit::Span{1, 639}, kit::Span{0, 640}}) {
                SCOPED_TRACE(std::string(how) + " at " + std::to_string(width) + ", pixels " +
                             std::to_string(pixels.begin) + " to " + std::to_string(pixels.end));
                std::vector<uint32_t> row(frame_row.size(), kGarbage);
                const int first_read = std::max(pixels.begin - 1, 0);
                const int last_read = std::min(pixels.end, kit::kPictureWidth - 1);
                std::copy(frame_row.begin() + first_read, frame_row.begin() + last_read + 1, row.begin() + first_read);
                std::vector<uint32_t> part(padded, kGarbage);
                widen(row.data(), plan, pixels, part.data());
                const kit::Span columns = kit::OutputColumns(plan, pixels);
                ASSERT_TRUE(columns.begin >= 0 && columns.begin < columns.end && columns.end <= width);
                EXPECT_TRUE(std::equal(part.begin() + columns.begin, part.begin() + columns.end,
                                       whole.begin() + columns.begin));
            }
        };
        check(GetParam()->widen_by_runs, "by runs");
        if (GetParam()->widen_by_groups && !plan.group_first.empty()) check(GetParam()->widen_by_groups, "by groups");
    }
}

// Output that still holds the last frame: only the pixels of frame pixels
// that changed are written, and they come out as a fresh pass would make
// them. Whole rows change at the top and bottom and on a row whose
// neighbour blends with it; single pixels at both ends of rows, and a short
// run with a lone pixel on the row below it, where the blended row between
// them mixes both rows' changes. Output far from every change is marked (a
// whole row, and a pixel on a changed row) and must stay so until asked for.
TEST_P(ScalerKernels, OnOutputThatHoldsTheLastFrameRewriteOnlyChangedPixels) {
    std::vector<uint16_t> first(kit::kPictureWidth * kit::kPictureHeight);
    for (size_t i = 0; i < first.size(); ++i) first[i] = static_cast<uint16_t>((i * 2654435761u) >> 9);
    std::vector<uint16_t> second = first;
    const auto change = [&](int x, int y) { second[y * kit::kPictureWidth + x] ^= 0x0F0F; };
    for (int row : {0, 1, 2, 3, 479})
        for (int x = 0; x < kit::kPictureWidth; ++x) change(x, row);
    change(639, 240);
    change(0, 100);
    for (int x = 300; x < 310; ++x) change(x, 300);
    change(321, 301);
    struct Size { int width, height; };
    for (const Size size : {Size{1440, 1080}, Size{1280, 960}, Size{1436, 1077}, Size{700, 525}}) {
        SCOPED_TRACE(std::to_string(size.width) + " x " + std::to_string(size.height));
        const size_t pixels = static_cast<size_t>(size.width) * size.height;
        std::vector<uint32_t> kept(pixels), fresh(pixels);
        kit::SharpScaler scaler(*GetParam()), fresh_scaler(*GetParam());
        scaler.Resize(size.width, size.height);
        fresh_scaler.Resize(size.width, size.height);
        scaler.Scale(first.data(), kit::kPictureWidth * 2, kept.data(), size.width * 4);
        // A row of output far from the changed frame rows, and a pixel on
        // the row of frame row 100's lone change, at its other end.
        constexpr uint32_t kMark = 0x00ABCDEF;
        const int marked_row = size.height / 4;
        const size_t marked_pixel = static_cast<size_t>(100 * size.height / kit::kPictureHeight) * size.width +
                                    size.width - 1;
        std::fill_n(kept.begin() + static_cast<std::ptrdiff_t>(marked_row) * size.width, size.width, kMark);
        kept[marked_pixel] = kMark;
        scaler.Scale(second.data(), kit::kPictureWidth * 2, kept.data(), size.width * 4, true);
        fresh_scaler.Scale(second.data(), kit::kPictureWidth * 2, fresh.data(), size.width * 4);
        int wrong = 0, marked_left = 0;
        for (size_t i = 0; i < pixels; ++i) {
            if (static_cast<int>(i / size.width) == marked_row || i == marked_pixel) {
                marked_left += kept[i] == kMark;
                continue;
            }
            wrong += kept[i] != fresh[i];
        }
        EXPECT_EQ(wrong, 0);
        EXPECT_EQ(marked_left, size.width + 1) << "output of unchanged frame pixels was written again";
        // What was written is said, inside the picture, the lone pixel at
        // the left end of frame row 100 as a few columns at the left edge.
        const int scale_up = (size.width + kit::kPictureWidth - 1) / kit::kPictureWidth;
        bool lone_pixel_found = false;
        for (const kit::SharpScaler::Area& area : scaler.AreasWritten()) {
            EXPECT_TRUE(area.top >= 0 && area.top < area.bottom && area.bottom <= size.height);
            EXPECT_TRUE(area.left >= 0 && area.left < area.right && area.right <= size.width);
            if (area.top <= 100 * size.height / kit::kPictureHeight && area.bottom > 100 * size.height / kit::kPictureHeight) {
                lone_pixel_found = true;
                EXPECT_EQ(area.left, 0);
                EXPECT_LE(area.right, scale_up + 1);
            }
        }
        EXPECT_TRUE(lone_pixel_found);
        // Rows asked for are written again all the same.
        scaler.Scale(second.data(), kit::kPictureWidth * 2, kept.data(), size.width * 4, true,
                     {marked_row, marked_row + 1});
        EXPECT_TRUE(std::equal(kept.begin() + static_cast<std::ptrdiff_t>(marked_row) * size.width,
                               kept.begin() + static_cast<std::ptrdiff_t>(marked_row + 1) * size.width,
                               fresh.begin() + static_cast<std::ptrdiff_t>(marked_row) * size.width))
            << "the row asked for";
        // Output that does not hold the last frame is written whole.
        scaler.Scale(second.data(), kit::kPictureWidth * 2, kept.data(), size.width * 4);
        EXPECT_EQ(kept, fresh);
    }
}

INSTANTIATE_TEST_SUITE_P(Runnable, ScalerKernels, ::testing::ValuesIn(kit::RunnableSharpKernels()),
                         [](const auto& info) { return std::string(info.param->name); });

TEST(ScalerKernelChoice, ScalesWithTheWidestRunnableSet) {
    const std::vector<const kit::SharpKernels*> sets = kit::RunnableSharpKernels();
    ASSERT_FALSE(sets.empty());
    EXPECT_EQ(sets.front(), &kit::kPortableSharpKernels);
    EXPECT_EQ(&kit::FastestSharpKernels(), sets.back());
#if defined(__x86_64__)
    EXPECT_EQ(__builtin_cpu_supports("avx2") != 0,
              sets.size() == 2 && sets.back() == &kit::kAvx2SharpKernels);
#endif
}

}  // namespace
