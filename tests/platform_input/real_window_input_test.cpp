// The kit's input on a real window, driven by events pushed into SDL: taps
// latched between key polls, modal loops that keep their keys, game pads.
#include <unistd.h>

#include <SDL.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include <gtest/gtest.h>

#include "platform/kit_input.h"
#include "platform/kit_internal.h"
#include "platform/kit_prompt.h"
#include "platform/kit_system.h"
#include "platform/kit_window.h"

namespace {

// The kit started on SDL's dummy video driver: a real window as far as the
// kit knows, fed by events the tests push into SDL.
class RealWindow : public testing::Test {
protected:
    void SetUp() override {
        setenv("SDL_VIDEODRIVER", "dummy", 1);
        setenv("SDL_AUDIODRIVER", "dummy", 1);
        KitSetWindowMode(1);
        KitSetLogFile(0);
        KitSetWindowTitle(("real-window-input-" + std::to_string(getpid())).c_str());
        // SDL passes pad input only to a focused window, which the dummy driver's never is.
        SDL_SetHint(SDL_HINT_JOYSTICK_ALLOW_BACKGROUND_EVENTS, "1");
        ASSERT_EQ(KitStart(), 0);
    }
    void TearDown() override { KitStop(); }
};

// On a real (dummy-driver) window: keys the frame loop polls are latched so
// that a tap shorter than a frame still counts, but keys pressed and released
// inside a prompt belong to the prompt. A space typed into the option console
// must not start a match on the next frame.
TEST_F(RealWindow, TapsBetweenPollsCountButNotThoseInsideAPrompt) {
    auto push = [](Uint32 type, SDL_Scancode scancode) {
        SDL_Event event{};
        event.type = type;
        event.key.state = type == SDL_KEYDOWN ? SDL_PRESSED : SDL_RELEASED;
        event.key.keysym.scancode = scancode;
        SDL_PushEvent(&event);
    };
    char state[256];
    KitGetKeyState(state);

    push(SDL_KEYDOWN, SDL_SCANCODE_SPACE);
    push(SDL_KEYUP, SDL_SCANCODE_SPACE);
    KitGetKeyState(state);
    EXPECT_NE(state[0x39], 0) << "a tap between two polls reads as down once";
    KitGetKeyState(state);
    EXPECT_EQ(state[0x39], 0);

    push(SDL_KEYDOWN, SDL_SCANCODE_SPACE);
    SDL_Event text{};
    text.type = SDL_TEXTINPUT;
    std::strcpy(text.text.text, " ");
    SDL_PushEvent(&text);
    push(SDL_KEYUP, SDL_SCANCODE_SPACE);
    push(SDL_KEYDOWN, SDL_SCANCODE_RETURN);
    push(SDL_KEYUP, SDL_SCANCODE_RETURN);
    char line[32] = {};
    EXPECT_EQ(KitInputLine(0, 0, 20, line, 1), 1);
    EXPECT_STREQ(line, " ");
    KitGetKeyState(state);
    EXPECT_EQ(state[0x39], 0) << "Space typed into the prompt";
    EXPECT_EQ(state[0x1C], 0) << "Return that confirmed the prompt";
}

// A pad's buttons reach the kit only while the pad is open: one plugged in
// while the game runs is opened, and its button press arrives as a pad press
// (which stops the staff-roll movie).
TEST_F(RealWindow, APadPluggedInIsOpenedAndItsButtonsArrive) {
    const int index = SDL_JoystickAttachVirtual(SDL_JOYSTICK_TYPE_GAMECONTROLLER, 2, 4, 0);
    ASSERT_GE(index, 0) << SDL_GetError();
    const SDL_JoystickID id = SDL_JoystickGetDeviceInstanceID(index);
    kit::Event event;
    while (kit::NextEvent(event)) {
    }
    SDL_Joystick* pad = SDL_JoystickFromInstanceID(id);
    ASSERT_NE(pad, nullptr) << "the kit did not open the pad";
    SDL_JoystickSetVirtualButton(pad, 0, SDL_PRESSED);
    bool pressed = false;
    for (int tries = 0; tries < 10 && !pressed; ++tries) {
        while (kit::NextEvent(event)) pressed = pressed || event.type == kit::Event::PadDown;
    }
    EXPECT_TRUE(pressed);
    SDL_JoystickDetachVirtual(index);
    while (kit::NextEvent(event)) {
    }
    EXPECT_EQ(SDL_JoystickFromInstanceID(id), nullptr) << "a pad that went away stays open";
}

}  // namespace
