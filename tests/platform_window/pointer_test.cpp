// The mouse pointer over the game's window, on a private Xvfb: hidden over
// the picture, shown over the black bars beside it, read back from the X
// server (XFixes) as the player would see it.
#include <SDL.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "platform/kit_system.h"
#include "platform/kit_window.h"

// Last: Xlib's macros (None, Bool, Status) would break the headers above.
#include <X11/Xlib.h>
#include <X11/extensions/Xfixes.h>

namespace {

// Pixels of the pointer's current image that are not fully transparent.
int VisiblePointerPixels(Display* x) {
    XSync(x, False);
    XFixesCursorImage* image = XFixesGetCursorImage(x);
    if (!image) return -1;
    int visible = 0;
    for (int i = 0; i < image->width * image->height; ++i) visible += (image->pixels[i] >> 24) != 0;
    XFree(image);
    return visible;
}

SDL_Window* KitWindow() {
    for (Uint32 id = 1; id < 16; ++id)
        if (SDL_Window* window = SDL_GetWindowFromID(id)) return window;
    return nullptr;
}

// Moves the pointer to (x, y) in the window and lets the kit see the motion;
// gives the visible pixels once the server shows the pointer the kit chose.
int PointerAt(SDL_Window* window, Display* x_display, int x, int y, bool expect_visible) {
    SDL_WarpMouseInWindow(window, x, y);
    int visible = -1;
    for (int i = 0; i < 300; ++i) {   // up to three seconds for the server and SDL
        KitProcessMessages();
        visible = VisiblePointerPixels(x_display);
        if ((visible > 0) == expect_visible) break;
        usleep(10000);
    }
    return visible;
}

TEST(Pointer, HiddenOverThePictureShownOverTheBars) {
    ASSERT_NE(std::getenv("DISPLAY"), nullptr) << "run under Xvfb";
    unsetenv("SDL_VIDEODRIVER");
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    KitSetWindowMode(1);
    KitSetLogFile(0);
    KitSetWindowTitle(("pointer-test-" + std::to_string(getpid())).c_str());
    ASSERT_EQ(KitStart(), 0);
    Display* x_display = XOpenDisplay(nullptr);
    ASSERT_NE(x_display, nullptr);
    SDL_Window* window = KitWindow();
    ASSERT_NE(window, nullptr);
    // 760 x 400 at the screen's corner (the display is 800 x 600): the
    // picture 4:3 in the middle, bars of about 113 on each side.
    SDL_SetWindowPosition(window, 0, 0);
    SDL_SetWindowSize(window, 760, 400);
    for (int i = 0; i < 300; ++i) {
        KitProcessMessages();
        int w = 0, h = 0;
        SDL_GetWindowSize(window, &w, &h);
        if (w == 760 && h == 400) break;
        usleep(10000);
    }

    EXPECT_EQ(PointerAt(window, x_display, 380, 200, false), 0) << "over the picture";
    EXPECT_GT(PointerAt(window, x_display, 20, 200, true), 0) << "over the left bar";
    EXPECT_EQ(PointerAt(window, x_display, 200, 100, false), 0) << "back over the picture";
    EXPECT_GT(PointerAt(window, x_display, 740, 390, true), 0) << "over the right bar";

    XCloseDisplay(x_display);
    KitStop();
}

}  // namespace
