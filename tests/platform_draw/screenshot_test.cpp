// Screenshots as 24-bit BMP and the back buffer as PNG: headers, row order,
// padding, the widening of 565 channels, replacement and silent failure, and
// the kit's files refused where no regular file stands.
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <filesystem>

#include "draw_fixture.h"
#include "platform/kit_headless.h"
#include "platform/kit_system.h"
#include "platform/kit_window.h"
#include "tests/common/hang_guard.h"

namespace {

uint32_t Le32(const std::vector<uint8_t>& b, size_t at) {
    return uint32_t(b[at]) | uint32_t(b[at + 1]) << 8 | uint32_t(b[at + 2]) << 16 | uint32_t(b[at + 3]) << 24;
}
uint16_t Le16(const std::vector<uint8_t>& b, size_t at) { return uint16_t(b[at] | b[at + 1] << 8); }

// Every pixel different: red from x, green from y, blue from both.
void PaintPattern() {
    for (int y = 0; y < 480; ++y)
        for (int x = 0; x < 640; ++x) BackPixel(x, y) = Rgb565(unsigned(x % 32), unsigned(y % 64), unsigned((x + y) % 32));
}

struct Widened { uint8_t r, g, b; };
Widened Widen(uint16_t p) {
    unsigned r = p >> 11, g = (p >> 5) & 63, b = p & 31;
    return {uint8_t(r << 3 | r >> 2), uint8_t(g << 2 | g >> 4), uint8_t(b << 3 | b >> 2)};
}

TEST_F(DrawTest, ScreenshotWritesBottomUpPaddedBmp) {
    PaintPattern();
    // 5 x 3 pixels: 15 bytes a row, padded to 16.
    ASSERT_EQ(KitSaveScreenshot(Path("shot.bmp").c_str(), 10, 20, 15, 23), 0);
    std::vector<uint8_t> bmp = ReadFileBytes(Path("shot.bmp"));
    ASSERT_EQ(bmp.size(), 54u + 16 * 3);
    EXPECT_EQ(bmp[0], 'B');
    EXPECT_EQ(bmp[1], 'M');
    EXPECT_EQ(Le32(bmp, 2), bmp.size());
    EXPECT_EQ(Le32(bmp, 10), 54u);
    EXPECT_EQ(Le32(bmp, 14), 40u);
    EXPECT_EQ(Le32(bmp, 18), 5u);
    EXPECT_EQ(Le32(bmp, 22), 3u);   // positive height: bottom-up
    EXPECT_EQ(Le16(bmp, 26), 1);
    EXPECT_EQ(Le16(bmp, 28), 24);
    EXPECT_EQ(Le32(bmp, 30), 0u);   // uncompressed
    for (int row = 0; row < 3; ++row) {
        int y = 22 - row;
        for (int col = 0; col < 5; ++col) {
            Widened want = Widen(BackPixel(10 + col, y));
            size_t at = 54 + size_t(row) * 16 + size_t(col) * 3;
            EXPECT_EQ(bmp[at], want.b);
            EXPECT_EQ(bmp[at + 1], want.g);
            EXPECT_EQ(bmp[at + 2], want.r);
        }
        EXPECT_EQ(bmp[54 + size_t(row) * 16 + 15], 0);   // padding
    }
}

TEST_F(DrawTest, ScreenshotOfTheWholeScreenReplacesAnOldFile) {
    PaintPattern();
    WriteFileBytes(Path("shot.bmp"), std::vector<uint8_t>(2000000, 7));
    ASSERT_EQ(KitSaveScreenshot(Path("shot.bmp").c_str(), 0, 0, 640, 480), 0);
    std::vector<uint8_t> bmp = ReadFileBytes(Path("shot.bmp"));
    ASSERT_EQ(bmp.size(), 54u + 640 * 3 * 480);
    // First stored row is the bottom line; white and black widen to 255 and 0.
    Widened bottom_left = Widen(BackPixel(0, 479));
    EXPECT_EQ(bmp[54 + 2], bottom_left.r);
    Widened top_right = Widen(BackPixel(639, 0));
    EXPECT_EQ(bmp[54 + 479 * 1920 + 639 * 3], top_right.b);
    FillBackBuffer(0xFFFF);
    ASSERT_EQ(KitSaveScreenshot(Path("white.bmp").c_str(), 0, 0, 1, 1), 0);
    bmp = ReadFileBytes(Path("white.bmp"));
    ASSERT_EQ(bmp.size(), 58u);
    EXPECT_EQ(bmp[54], 255);
    EXPECT_EQ(bmp[56], 255);
}

TEST_F(DrawTest, ScreenshotFailuresAreSilentAndCreateNothing) {
    EXPECT_EQ(KitSaveScreenshot(Path("NoSuchFolder/shot.bmp").c_str(), 0, 0, 640, 480), -1);
    EXPECT_FALSE(std::filesystem::exists(Path("NoSuchFolder")));
    struct Rect { int x1, y1, x2, y2; };
    const Rect empty[] = {{10, 10, 10, 20}, {20, 10, 10, 20}, {700, 0, 800, 10}, {0, -20, 10, -10}};
    for (const Rect& r : empty) EXPECT_EQ(KitSaveScreenshot(Path("e.bmp").c_str(), r.x1, r.y1, r.x2, r.y2), -1);
    EXPECT_FALSE(std::filesystem::exists(Path("e.bmp")));
    // A rectangle reaching past the screen keeps its part on the screen.
    ASSERT_EQ(KitSaveScreenshot(Path("edge.bmp").c_str(), 630, 470, 700, 900), 0);
    std::vector<uint8_t> bmp = ReadFileBytes(Path("edge.bmp"));
    EXPECT_EQ(Le32(bmp, 18), 10u);
    EXPECT_EQ(Le32(bmp, 22), 10u);
}

// The files the kit writes by name, the screenshot and its log, are written
// only as regular files: a FIFO of that name (an open for writing would wait
// for a reader) or a device node is refused and left as it is.
TEST_F(DrawTest, KitFilesAreNeverWrittenIntoAFifoOrADevice) {
    enum Kind { Fifo, Device };
    struct Case { const char* label; Kind kind; bool through_link; };
    const Case cases[] = {{"FIFO", Fifo, false}, {"link to a FIFO", Fifo, true}, {"device", Device, false}};
    // The log is written in the working directory; an earlier test may have
    // left that one removed, so it is kept open to come back to.
    const int previous = open(".", O_RDONLY | O_DIRECTORY);
    ASSERT_EQ(chdir(dir_.c_str()), 0);
    for (const Case& c : cases) {
        for (const char* name : {"shot.bmp", "kit_log.txt"}) {
            SCOPED_TRACE(testing::Message() << c.label << " as " << name);
            std::filesystem::remove(name);
            std::filesystem::remove("thing");
            const char* thing = c.through_link ? "thing" : name;
            const int made = c.kind == Fifo ? mkfifo(thing, 0666) : mknod(thing, S_IFCHR | 0666, makedev(1, 3));
            if (made != 0 && c.kind == Device) continue;   // no device nodes without the privilege
            ASSERT_EQ(made, 0);
            if (c.through_link) std::filesystem::create_symlink("thing", name);
            {
                HangGuard guard;
                if (name[0] == 's') {
                    EXPECT_EQ(KitSaveScreenshot(name, 0, 0, 640, 480), -1);
                } else {
                    KitSetLogFile(1);
                    KitErrorLog("a message");
                    KitSetLogFile(0);
                }
            }
            struct stat after;
            ASSERT_EQ(stat(thing, &after), 0);
            EXPECT_EQ(after.st_mode & S_IFMT, c.kind == Fifo ? S_IFIFO : S_IFCHR);
        }
    }
    EXPECT_EQ(fchdir(previous), 0);
    close(previous);
}

TEST_F(DrawTest, BackBufferPngRoundTrips) {
    PaintPattern();
    ASSERT_EQ(KitWriteBackBufferPng(Path("frame.png").c_str()), 0);
    int w = 0, h = 0;
    std::vector<uint8_t> rgb;
    ASSERT_TRUE(ReadRgbPng(Path("frame.png"), w, h, rgb));
    ASSERT_EQ(w, 640);
    ASSERT_EQ(h, 480);
    const uint16_t* pixels = KitBackBufferPixels();
    for (int i = 0; i < 640 * 480; ++i) {
        Widened want = Widen(pixels[i]);
        ASSERT_EQ(rgb[size_t(i) * 3], want.r) << i;
        ASSERT_EQ(rgb[size_t(i) * 3 + 1], want.g) << i;
        ASSERT_EQ(rgb[size_t(i) * 3 + 2], want.b) << i;
    }
    EXPECT_EQ(KitWriteBackBufferPng(Path("missing/frame.png").c_str()), -1);
}

}  // namespace
