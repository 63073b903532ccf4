// What the X server shows of the game's window, on a private Xvfb, read back
// with XGetImage: the picture and black bars around it, frame after frame
// (most frames send the server only what changed), and again after another
// window lay over it.
#include <SDL.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/kit_internal.h"
#include "platform/kit_system.h"
#include "platform/kit_window.h"
#include "platform/video/scaling.h"

// Last: Xlib's macros (None, Bool, Status) would break the headers above.
#include <SDL_syswm.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace {

SDL_Window* KitWindow() {
    for (Uint32 id = 1; id < 16; ++id)
        if (SDL_Window* window = SDL_GetWindowFromID(id)) return window;
    return nullptr;
}

void FillBackBuffer(uint16_t colour) {
    kit::Surface565& back = kit::BackBuffer();
    for (int y = 0; y < back.height; ++y)
        for (int x = 0; x < back.width; ++x) back.pixels[y * back.pitch + x] = colour;
}

// Pixels of the window, as the server shows them, that are not what they
// should be: `picture` inside the picture's rectangle, black around it.
int WrongPixels(Display* x_display, Window window, int width, int height, uint32_t picture) {
    XSync(x_display, False);
    XImage* image = XGetImage(x_display, window, 0, 0, width, height, AllPlanes, ZPixmap);
    if (!image) return -1;
    const kit::PixelRect rect = kit::PictureRect(width, height);
    int wrong = 0;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const bool inside = x >= rect.x && x < rect.x + rect.width && y >= rect.y && y < rect.y + rect.height;
            wrong += (XGetPixel(image, x, y) & 0xFFFFFF) != (inside ? picture : 0);
        }
    }
    XDestroyImage(image);
    return wrong;
}

// Pixels of the window the server shows otherwise than the window's own
// pixels hold them, and how many of those hold `colour`.
struct Unshown { int wrong, of_colour; };
Unshown UnshownPixels(Display* x_display, Window window, SDL_Surface* surface, uint32_t colour) {
    XSync(x_display, False);
    XImage* image = XGetImage(x_display, window, 0, 0, surface->w, surface->h, AllPlanes, ZPixmap);
    if (!image) return {-1, 0};
    Unshown found{0, 0};
    for (int y = 0; y < surface->h; ++y) {
        const auto* row = reinterpret_cast<const uint32_t*>(static_cast<const uint8_t*>(surface->pixels) +
                                                            static_cast<size_t>(y) * surface->pitch);
        for (int x = 0; x < surface->w; ++x) {
            found.wrong += (XGetPixel(image, x, y) & 0xFFFFFF) != (row[x] & 0xFFFFFF);
            found.of_colour += (row[x] & 0xFFFFFF) == colour;
        }
    }
    XDestroyImage(image);
    return found;
}

TEST(ShownPixels, PictureAndBlackBarsEvenAfterAnotherWindowLayOverThem) {
    ASSERT_NE(std::getenv("DISPLAY"), nullptr) << "run under Xvfb";
    unsetenv("SDL_VIDEODRIVER");
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    // A settings file in the folder the game starts in: without one the
    // player's layer shows its first-start note over the picture, and a
    // layer that draws has the whole window sent every frame.
    char folder[] = "/tmp/shown-pixels-XXXXXX";
    ASSERT_NE(mkdtemp(folder), nullptr);
    const std::string settings = std::string(folder) + "/settings.ini";
    std::fclose(std::fopen(settings.c_str(), "w"));
    char* before = getcwd(nullptr, 0);
    ASSERT_EQ(chdir(folder), 0);
    KitSetWindowMode(1);
    KitSetLogFile(0);
    KitSetWindowTitle(("shown-pixels-test-" + std::to_string(getpid())).c_str());
    ASSERT_EQ(KitStart(), 0);
    Display* x_display = XOpenDisplay(nullptr);
    ASSERT_NE(x_display, nullptr);
    SDL_Window* window = KitWindow();
    ASSERT_NE(window, nullptr);
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    ASSERT_TRUE(SDL_GetWindowWMInfo(window, &info));
    const Window x_window = info.info.x11.window;
    // 760 x 400 at the screen's corner: bars of about 113 on each side.
    constexpr int kWidth = 760, kHeight = 400;
    SDL_SetWindowPosition(window, 0, 0);
    SDL_SetWindowSize(window, kWidth, kHeight);
    for (int i = 0; i < 300; ++i) {
        KitProcessMessages();
        int w = 0, h = 0;
        SDL_GetWindowSize(window, &w, &h);
        if (w == kWidth && h == kHeight) break;
        usleep(10000);
    }

    // Red, then blue over several frames: the picture follows, the bars stay.
    FillBackBuffer(0xF800);
    KitFlip();
    EXPECT_EQ(WrongPixels(x_display, x_window, kWidth, kHeight, 0xFF0000), 0) << "red";
    FillBackBuffer(0x001F);
    for (int i = 0; i < 3; ++i) KitFlip();
    EXPECT_EQ(WrongPixels(x_display, x_window, kWidth, kHeight, 0x0000FF), 0) << "blue";

    // A small yellow square, and a lone yellow pixel at the right end of a
    // row: only around them is anything sent, and the server shows them
    // (as yellow as RGB565 widens: 255, 254, 0).
    kit::Surface565& back = kit::BackBuffer();
    for (int y = 200; y < 216; ++y)
        for (int x = 300; x < 316; ++x) back.pixels[y * back.pitch + x] = 0xFFE0;
    back.pixels[100 * back.pitch + 639] = 0xFFE0;
    KitFlip();
    const Unshown square = UnshownPixels(x_display, x_window, SDL_GetWindowSurface(window), 0xFFFE00);
    EXPECT_EQ(square.wrong, 0) << "the yellow square";
    EXPECT_GT(square.of_colour, 100) << "the yellow square";
    FillBackBuffer(0x001F);
    KitFlip();
    EXPECT_EQ(WrongPixels(x_display, x_window, kWidth, kHeight, 0x0000FF), 0) << "blue again";

    // A white window over the left bar and part of the picture, then gone:
    // the server asks the game's window to show that part again.
    XSetWindowAttributes above;
    above.override_redirect = True;
    above.background_pixel = WhitePixel(x_display, DefaultScreen(x_display));
    const Window cover = XCreateWindow(x_display, DefaultRootWindow(x_display), 0, 0, 300, 300, 0, CopyFromParent,
                                       InputOutput, CopyFromParent, CWOverrideRedirect | CWBackPixel, &above);
    XMapRaised(x_display, cover);
    XSync(x_display, False);
    usleep(100000);
    XDestroyWindow(x_display, cover);
    XSync(x_display, False);
    int wrong = -1;
    for (int i = 0; i < 100 && wrong != 0; ++i) {   // up to a second for the server and SDL
        usleep(10000);
        KitProcessMessages();
        KitFlip();
        wrong = WrongPixels(x_display, x_window, kWidth, kHeight, 0x0000FF);
        if (i == 2) {
            EXPECT_EQ(wrong, 0) << "three frames after the cover went";
        }
    }

    XCloseDisplay(x_display);
    KitStop();
    EXPECT_EQ(chdir(before), 0);
    std::free(before);
    std::remove(settings.c_str());
    rmdir(folder);
}

}  // namespace
