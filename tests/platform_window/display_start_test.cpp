// Starting video on a display, run on a private Xvfb. An X server may hang up
// on a connection made while the same process is closing another, which once
// sent a start on a working display to SDL's invisible driver now and then;
// many starts in a row must all reach the display.
#include <SDL.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "platform/video/video.h"

namespace {

void StopVideo() {
    SDL_QuitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS);
    SDL_Quit();
}

TEST(DisplayStart, EveryStartInARowReachesTheDisplay) {
    ASSERT_NE(std::getenv("DISPLAY"), nullptr) << "run under Xvfb";
    for (int i = 0; i < 60; ++i) {
        std::string why;
        ASSERT_TRUE(kit::StartDisplayVideo(why)) << "start " << i << ": " << why;
        EXPECT_STREQ(SDL_GetCurrentVideoDriver(), "x11") << "start " << i;
        StopVideo();
    }
}

TEST(DisplayStart, InvisibleDriversOnlyByName) {
    const std::string display = std::getenv("DISPLAY");
    struct Case {
        const char* display;   // nullptr: unset
        const char* asked;     // SDL_VIDEODRIVER, nullptr: unset
        bool starts;
        const char* driver_or_why;
    } cases[] = {
        {nullptr, "dummy", true, "dummy"},
        {display.c_str(), "offscreen", true, "offscreen"},
        {":9999", nullptr, false, "none that can be opened"},
        {nullptr, nullptr, false, "neither DISPLAY nor WAYLAND_DISPLAY is set"},
    };
    unsetenv("WAYLAND_DISPLAY");
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string("DISPLAY=") + (c.display ? c.display : "(unset)") +
                     " SDL_VIDEODRIVER=" + (c.asked ? c.asked : "(unset)"));
        c.display ? setenv("DISPLAY", c.display, 1) : unsetenv("DISPLAY");
        c.asked ? setenv("SDL_VIDEODRIVER", c.asked, 1) : unsetenv("SDL_VIDEODRIVER");
        std::string why;
        const bool started = kit::StartDisplayVideo(why);
        EXPECT_EQ(started, c.starts) << why;
        if (started) {
            EXPECT_STREQ(SDL_GetCurrentVideoDriver(), c.driver_or_why);
            StopVideo();
        } else {
            EXPECT_NE(why.find(c.driver_or_why), std::string::npos) << why;
        }
    }
    setenv("DISPLAY", display.c_str(), 1);
    unsetenv("SDL_VIDEODRIVER");
}

}  // namespace
