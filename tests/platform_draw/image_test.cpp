// Image handles: loading through the file table, pieces, sub-images that
// share pixels, release, invalid handles and clipping at the screen edges.
#include <unistd.h>

#include <climits>
#include <filesystem>

#include "draw_fixture.h"
#include "platform/kit_draw.h"
#include "platform/kit_files.h"
#include "platform/kit_headless.h"
#include "platform/kit_internal.h"

namespace {

// A picture whose every pixel has its own colour: red = x * 8, green = y * 4.
std::vector<Rgba> Gradient(int w, int h) {
    // Colours stay distinct only while x < 32 and y < 64, since x * 8 and y * 4 wrap at 256 in a
    // byte. The largest picture made here is 16 x 16.
    std::vector<Rgba> pixels;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) pixels.push_back({uint8_t(x * 8), uint8_t(y * 4), 200, 255});
    return pixels;
}
// Gradient's colour cut to 5, 6 and 5 bits: (x * 8) >> 3 is x, (y * 4) >> 2 is y and 200 >> 3 is
// 25. A drawn pixel therefore tells which source pixel it came from.
uint16_t GradientAt(int x, int y) { return Rgb565(unsigned(x), unsigned(y), 25); }

TEST_F(DrawTest, ReadWholeFileGivesTheBytes) {
    WriteFileBytes(Path("ten.bin"), {1, 2, 3, 4, 5, 6, 7, 8, 9, 10});
    // The stale byte shows that the read replaces the vector's contents instead of appending to
    // them.
    std::vector<uint8_t> bytes{99};
    ASSERT_TRUE(KitReadWholeFile(Path("ten.bin").c_str(), bytes));
    EXPECT_EQ(bytes, (std::vector<uint8_t>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10}));
    WriteFileBytes(Path("empty.bin"), {});
    // An empty file is a success with no bytes, unlike a missing one. The ten bytes from before
    // are still in the vector, so the call has to clear it.
    EXPECT_TRUE(KitReadWholeFile(Path("empty.bin").c_str(), bytes));
    EXPECT_TRUE(bytes.empty());
    // Refilled so that the empty vector after the failure is the failed call's doing.
    bytes = {99};
    EXPECT_FALSE(KitReadWholeFile(Path("missing.bin").c_str(), bytes));
    EXPECT_TRUE(bytes.empty());
    EXPECT_FALSE(KitReadWholeFile(nullptr, bytes));
}

TEST_F(DrawTest, LoadsPngWithItsSizeAndPixels) {
    WritePng(Path("g.png"), 6, 5, Gradient(6, 5), true);
    int image = KitLoadImage(Path("g.png").c_str());
    ASSERT_GE(image, 0);
    int w = 0, h = 0;
    ASSERT_EQ(KitGetImageSize(image, &w, &h), 0);
    EXPECT_EQ(w, 6);
    EXPECT_EQ(h, 5);
    KitDrawImage(10, 20, image, 1);
    EXPECT_EQ(BackPixel(10, 20), GradientAt(0, 0));
    // The last pixel of the 6 x 5 picture, (5, 4), lands at (10 + 5, 20 + 4), so two opposite
    // corners are checked.
    EXPECT_EQ(BackPixel(15, 24), GradientAt(5, 4));
}

// Media are named with backslashes relative to the working directory.
TEST_F(DrawTest, LoadsMediaPathWithBackslashes) {
    std::filesystem::create_directories(Path("media/image"));
    WritePng(Path("media/image/dot.png"), 2, 2, Gradient(2, 2), false);
    // The name below is relative, so the process has to stand in the temporary directory. This
    // changes the whole process, not just this test.
    ASSERT_EQ(chdir(dir_.c_str()), 0);
    EXPECT_GE(KitLoadImage("media\\image\\dot.png"), 0);
}

TEST_F(DrawTest, BrokenFilesGiveMinusOne) {
    WritePng(Path("good.png"), 16, 16, Gradient(16, 16), true);
    std::vector<uint8_t> good = ReadFileBytes(Path("good.png"));
    // Keeps the half-length case at 30 bytes or more, well past the 8-byte signature, so it
    // differs from the signature-only case.
    ASSERT_GT(good.size(), 60u);
    struct Broken { const char* name; std::vector<uint8_t> bytes; };
    const Broken cases[] = {
        {"empty", {}},
        {"not a png", {'h', 'e', 'l', 'l', 'o', ' ', 'w', 'o', 'r', 'l', 'd'}},
        {"signature only", std::vector<uint8_t>(good.begin(), good.begin() + 8)},
        {"truncated", std::vector<uint8_t>(good.begin(), good.begin() + long(good.size() / 2))},
    };
    for (const Broken& b : cases) {
        WriteFileBytes(Path("broken.png"), b.bytes);
        EXPECT_EQ(KitLoadImage(Path("broken.png").c_str()), -1) << b.name;
    }
    EXPECT_EQ(KitLoadImage(Path("missing.png").c_str()), -1);
    EXPECT_EQ(KitLoadImage(nullptr), -1);
}

TEST_F(DrawTest, DivImageCutsRowByRowFromTheLeft) {
    // A 12 x 4 picture cut into 4 x 2 pieces of 3 x 2; seven of them.
    WritePng(Path("sheet.png"), 12, 4, Gradient(12, 4), true);
    int handles[7];
    ASSERT_EQ(KitLoadDivImage(Path("sheet.png").c_str(), 7, 4, 2, 3, 2, handles), 0);
    for (int i = 0; i < 7; ++i) {
        int w = 0, h = 0;
        ASSERT_EQ(KitGetImageSize(handles[i], &w, &h), 0);
        EXPECT_EQ(w, 3);
        EXPECT_EQ(h, 2);
        // All pieces are drawn at the same place, so the previous one must be wiped first.
        FillBackBuffer(0);
        KitDrawImage(0, 0, handles[i], 1);
        // Piece 5 is column 1 of row 1, so its top left pixel is (3, 2) in the sheet.
        int sx = (i % 4) * 3, sy = (i / 4) * 2;
        EXPECT_EQ(BackPixel(0, 0), GradientAt(sx, sy)) << "piece " << i;
        EXPECT_EQ(BackPixel(2, 1), GradientAt(sx + 2, sy + 1)) << "piece " << i;
        // The column just right of a 3-wide piece must stay background, or the piece would be
        // showing its neighbour in the sheet.
        EXPECT_EQ(BackPixel(3, 0), 0) << "piece " << i;
    }
}

TEST_F(DrawTest, DivImageRefusesBadGrids) {
    WritePng(Path("sheet.png"), 12, 4, Gradient(12, 4), true);
    struct Grid { const char* name; int count, x_count, y_count, w, h; };
    // Against the 12 x 4 sheet: a 4 x 2 grid holds 8 pieces, not 9; five columns of 3 need 15
    // pixels; three rows of 2 need 6. The rest have a size or column count that is zero or
    // negative.
    const Grid cases[] = {
        {"more pieces than the grid", 9, 4, 2, 3, 2},
        {"grid wider than the picture", 2, 5, 1, 3, 2},
        {"grid taller than the picture", 2, 1, 3, 3, 2},
        {"zero width", 2, 2, 1, 0, 2},
        {"zero columns", 2, 0, 1, 3, 2},
        {"negative height", 1, 1, 1, 3, -2},
    };
    for (const Grid& g : cases) {
        int handles[9];
        // A value no failure gives, so each -1 found afterwards was written by the refused call.
        // Nine entries cover the largest count in the table.
        std::fill(std::begin(handles), std::end(handles), 123);
        EXPECT_EQ(KitLoadDivImage(Path("sheet.png").c_str(), g.count, g.x_count, g.y_count, g.w, g.h, handles), -1)
            << g.name;
        for (int i = 0; i < g.count; ++i) EXPECT_EQ(handles[i], -1) << g.name << " handle " << i;
    }
    int handles[2] = {5, 5};
    EXPECT_EQ(KitLoadDivImage(Path("missing.png").c_str(), 2, 2, 1, 3, 2, handles), -1);
    EXPECT_EQ(handles[0], -1);
    EXPECT_EQ(handles[1], -1);
    EXPECT_EQ(KitLoadDivImage(Path("sheet.png").c_str(), 2, 2, 1, 3, 2, nullptr), -1);
}

TEST_F(DrawTest, DerivedImagesSharePixelsAndOutliveTheirSource) {
    WritePng(Path("g.png"), 8, 8, Gradient(8, 8), true);
    int source = KitLoadImage(Path("g.png").c_str());
    // The origin of inner is (2, 3) in the source, which puts innermost at (2 + 1, 3 + 1) = (3,
    // 4).
    int inner = KitDeriveImage(2, 3, 4, 4, source);
    int innermost = KitDeriveImage(1, 1, 2, 2, inner);   // offsets add up
    ASSERT_GE(inner, 0);
    ASSERT_GE(innermost, 0);
    // Released before anything is drawn, so the derived images alone must keep the pixels alive.
    ASSERT_EQ(KitDeleteImage(source), 0);
    KitDrawImage(0, 0, inner, 1);
    KitDrawImage(10, 0, innermost, 1);
    EXPECT_EQ(BackPixel(0, 0), GradientAt(2, 3));
    // The last pixel of inner, (3, 3), is (2 + 3, 3 + 3) in the source; the next check looks one
    // column past its width of 4.
    EXPECT_EQ(BackPixel(3, 3), GradientAt(5, 6));
    EXPECT_EQ(BackPixel(4, 0), 0);
    EXPECT_EQ(BackPixel(10, 0), GradientAt(3, 4));
    EXPECT_EQ(BackPixel(11, 1), GradientAt(4, 5));
    int w = 0, h = 0;
    EXPECT_EQ(KitGetImageSize(innermost, &w, &h), 0);
    EXPECT_EQ(w, 2);
    EXPECT_EQ(h, 2);
}

TEST_F(DrawTest, DeriveStartingOutsideGivesMinusOneAndPastTheEdgeIsCut) {
    int source = SolidImage(8, 6, {255, 255, 255, 255}, true);
    struct Rect { int x, y, w, h; };
    // The source is 8 x 6, so x = 8 and y = 6 are the first positions outside. With INT_MAX, start
    // plus size does not fit in an int and must still be refused.
    const Rect outside[] = {{-1, 0, 2, 2}, {0, -1, 2, 2}, {8, 0, 1, 1}, {0, 6, 1, 1},
                            {0, 0, 0, 1}, {0, 0, 1, 0}, {INT_MAX, 0, 2, 2}, {0, INT_MAX, 2, 2}};
    for (const Rect& r : outside) EXPECT_EQ(KitDeriveImage(r.x, r.y, r.w, r.h, source), -1) << r.x << "," << r.y;
    struct Cut { Rect asked; int w, h; };
    // The size is cut to what is left from the start: from (6, 4) that is 8 - 6 = 2 by 6 - 4 = 2,
    // however much was asked for.
    const Cut cuts[] = {{{0, 0, 8, 6}, 8, 6},        // the whole picture
                        {{7, 5, 1, 1}, 1, 1},
                        {{7, 0, 2, 1}, 1, 1},        // one column left at the right edge
                        {{0, 5, 1, 2}, 1, 1},
                        {{0, 0, 9, 6}, 8, 6},
                        {{6, 4, INT_MAX, INT_MAX}, 2, 2}};
    for (const Cut& c : cuts) {
        const int handle = KitDeriveImage(c.asked.x, c.asked.y, c.asked.w, c.asked.h, source);
        int w = 0, h = 0;
        ASSERT_EQ(KitGetImageSize(handle, &w, &h), 0) << c.asked.x << "," << c.asked.y;
        EXPECT_EQ(w, c.w) << c.asked.x << "," << c.asked.y;
        EXPECT_EQ(h, c.h) << c.asked.x << "," << c.asked.y;
    }
}

TEST_F(DrawTest, InvalidAndReleasedHandlesDoNothing) {
    int released = SolidImage(4, 4, {255, 255, 255, 255}, true);
    ASSERT_EQ(KitDeleteImage(released), 0);
    // Loaded right after the release, when a reused handle would show. It is never drawn, so the
    // screen must still be blank at the end.
    int kept = SolidImage(4, 4, {255, 255, 255, 255}, true);
    EXPECT_NE(kept, released);   // a released handle is not handed out again
    for (int handle : {-1, -100, released, 100000, INT_MAX}) {
        // Two different values, so a failed size query that writes to either output is noticed.
        int w = 7, h = 9;
        EXPECT_EQ(KitDrawImage(0, 0, handle, 1), -1) << handle;
        EXPECT_EQ(KitGetImageSize(handle, &w, &h), -1) << handle;
        EXPECT_EQ(w, 7);
        EXPECT_EQ(h, 9);
        EXPECT_EQ(KitDeriveImage(0, 0, 1, 1, handle), -1) << handle;
        EXPECT_EQ(KitDeleteImage(handle), -1) << handle;
    }
    const uint16_t* pixels = KitBackBufferPixels();
    for (int i = 0; i < 640 * 480; ++i) ASSERT_EQ(pixels[i], 0);
}

TEST_F(DrawTest, ClipsAtEveryScreenEdge) {
    const int size = 10;
    int image = SolidImage(size, size, {255, 255, 255, 255}, true);
    // Without an alpha channel, transparent drawing keys out black instead of using alpha. White
    // is visible either way, so both images share one expected result.
    int keyed = SolidImage(size, size, {255, 255, 255, 255}, false);
    struct Place { int x, y; };
    // At size 10, x = -9 and x = 639 leave one column visible, while -10 and 640 leave none. The
    // extreme values would overflow an int when the size or an offset is added.
    const Place places[] = {{-3, -4}, {635, 475}, {-9, 200}, {639, 0}, {0, 479}, {-10, 0}, {640, 0},
                            {0, -10}, {0, 480}, {INT_MIN, INT_MIN}, {INT_MAX, INT_MAX}, {INT_MIN, 5}, {5, INT_MAX - 3}};
    kit::Surface565& s = kit::BackBuffer();
    for (int handle : {image, keyed}) {
        for (const Place& p : places) {
            for (bool transparent : {false, true}) {
                FillBackBuffer(0);
                KitDrawImage(p.x, p.y, handle, transparent);
                // The sum is done in long long because INT_MAX + 10 does not fit in an int. For x
                // = 635 the range is 635 to 640, five columns; for x = 640 it is empty.
                long long x0 = std::max<long long>(p.x, 0), x1 = std::min<long long>(0LL + p.x + size, s.width);
                long long y0 = std::max<long long>(p.y, 0), y1 = std::min<long long>(0LL + p.y + size, s.height);
                // The whole screen is compared, so columns that ran past the right edge would be
                // caught on the next row.
                for (int y = 0; y < s.height; ++y)
                    for (int x = 0; x < s.width; ++x) {
                        bool inside = x >= x0 && x < x1 && y >= y0 && y < y1;
                        ASSERT_EQ(BackPixel(x, y), inside ? 0xFFFF : 0) << p.x << "," << p.y << " at " << x << "," << y;
                    }
            }
        }
    }
}

}  // namespace
