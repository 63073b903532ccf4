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
#include "platform/video/video.h"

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

// Pushes a key as the keyboard sends it, with the modifiers held.
void PushKey(Uint32 type, SDL_Scancode scancode, Uint16 modifiers = KMOD_NONE) {
    SDL_Event event{};
    event.type = type;
    event.key.state = type == SDL_KEYDOWN ? SDL_PRESSED : SDL_RELEASED;
    event.key.keysym.scancode = scancode;
    event.key.keysym.mod = modifiers;
    SDL_PushEvent(&event);
}

void PushText(const char* text) {
    SDL_Event event{};
    event.type = SDL_TEXTINPUT;
    std::strcpy(event.text.text, text);
    SDL_PushEvent(&event);
}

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

// Alt+Enter switches between window and full screen at the next frame, and
// its Return never reaches the game: not in the key snapshot (it would
// leave the result screen), not in a prompt (it would confirm it), whether
// Alt or Return is let go first.
TEST_F(RealWindow, AltEnterSwitchesFullScreenAndItsReturnNeverReachesTheGame) {
    char state[256];
    KitGetKeyState(state);
    ASSERT_FALSE(kit::ShowingFullScreen());

    PushKey(SDL_KEYDOWN, SDL_SCANCODE_LALT, KMOD_LALT);
    PushKey(SDL_KEYDOWN, SDL_SCANCODE_RETURN, KMOD_LALT);
    PushKey(SDL_KEYUP, SDL_SCANCODE_RETURN, KMOD_LALT);
    PushKey(SDL_KEYUP, SDL_SCANCODE_LALT);
    KitGetKeyState(state);
    EXPECT_EQ(state[0x1C], 0) << "the chord's Return was latched";
    EXPECT_NE(state[0x38], 0) << "Alt alone is an ordinary key";
    EXPECT_FALSE(kit::ShowingFullScreen()) << "switched before the frame was presented";
    KitFlip();
    EXPECT_TRUE(kit::ShowingFullScreen());

    // Inside a prompt, Alt let go first: the chord neither confirms nor types,
    // and the prompt's own frames switch back.
    PushKey(SDL_KEYDOWN, SDL_SCANCODE_LALT, KMOD_LALT);
    PushKey(SDL_KEYDOWN, SDL_SCANCODE_RETURN, KMOD_LALT);
    PushKey(SDL_KEYUP, SDL_SCANCODE_LALT);
    PushKey(SDL_KEYUP, SDL_SCANCODE_RETURN);
    PushKey(SDL_KEYDOWN, SDL_SCANCODE_X);
    PushText("x");
    PushKey(SDL_KEYUP, SDL_SCANCODE_X);
    PushKey(SDL_KEYDOWN, SDL_SCANCODE_RETURN);
    PushKey(SDL_KEYUP, SDL_SCANCODE_RETURN);
    char line[32] = {};
    EXPECT_EQ(KitInputLine(0, 0, 20, line, 1), 1);
    EXPECT_STREQ(line, "x") << "the chord's Return confirmed the prompt";
    EXPECT_FALSE(kit::ShowingFullScreen());

    // Return without Alt is the game's, and so is the keypad's Enter.
    PushKey(SDL_KEYDOWN, SDL_SCANCODE_RETURN);
    PushKey(SDL_KEYUP, SDL_SCANCODE_RETURN);
    PushKey(SDL_KEYDOWN, SDL_SCANCODE_KP_ENTER);
    PushKey(SDL_KEYUP, SDL_SCANCODE_KP_ENTER);
    KitGetKeyState(state);
    EXPECT_NE(state[0x1C], 0);
    EXPECT_NE(state[0x9C], 0);
    KitFlip();
    EXPECT_FALSE(kit::ShowingFullScreen());
}

// Virtual game controllers plugged into SDL: what each holds shows in the
// key snapshot, added to the other's, until released or unplugged.
class Pads : public RealWindow {
protected:
    void TearDown() override {
        while (SDL_NumJoysticks() > 0) SDL_JoystickDetachVirtual(0);
        RealWindow::TearDown();
    }
    // Plugs in a pad; the kit opens it when it handles the events.
    SDL_JoystickID PlugIn() {
        const int index = SDL_JoystickAttachVirtual(SDL_JOYSTICK_TYPE_GAMECONTROLLER, SDL_CONTROLLER_AXIS_MAX,
                                                    SDL_CONTROLLER_BUTTON_MAX, 0);
        EXPECT_GE(index, 0) << SDL_GetError();
        const SDL_JoystickID id = SDL_JoystickGetDeviceInstanceID(index);
        kit::Event event;
        while (kit::NextEvent(event)) {
        }
        EXPECT_NE(SDL_GameControllerFromInstanceID(id), nullptr) << "the kit did not open it as a game controller";
        return id;
    }
    void Unplug(SDL_JoystickID id) {
        for (int index = 0; index < SDL_NumJoysticks(); ++index)
            if (SDL_JoystickGetDeviceInstanceID(index) == id) SDL_JoystickDetachVirtual(index);
    }
    // Presses a controller button through whichever joystick button its mapping names.
    void Hold(SDL_JoystickID id, SDL_GameControllerButton button, bool down) {
        SDL_GameController* pad = SDL_GameControllerFromInstanceID(id);
        const SDL_GameControllerButtonBind bind = SDL_GameControllerGetBindForButton(pad, button);
        ASSERT_EQ(bind.bindType, SDL_CONTROLLER_BINDTYPE_BUTTON);
        SDL_JoystickSetVirtualButton(SDL_JoystickFromInstanceID(id), bind.value.button, down);
    }
    void Lean(SDL_JoystickID id, int value) {
        SDL_GameController* pad = SDL_GameControllerFromInstanceID(id);
        const SDL_GameControllerButtonBind bind = SDL_GameControllerGetBindForAxis(pad, SDL_CONTROLLER_AXIS_LEFTX);
        ASSERT_EQ(bind.bindType, SDL_CONTROLLER_BINDTYPE_AXIS);
        SDL_JoystickSetVirtualAxis(SDL_JoystickFromInstanceID(id), bind.value.axis, static_cast<Sint16>(value));
    }
    bool Down(int key) {
        char state[256];
        KitGetKeyState(state);
        return state[key] != 0;
    }
};

TEST_F(Pads, TwoPadsAddUpAndAnUnpluggedPadLetsGo) {
    const SDL_JoystickID first = PlugIn(), second = PlugIn();
    const int A = 0x1E, Left = 0xCB, Space = 0x39;

    Hold(first, SDL_CONTROLLER_BUTTON_A, true);
    Hold(second, SDL_CONTROLLER_BUTTON_A, true);
    EXPECT_TRUE(Down(A));
    Hold(first, SDL_CONTROLLER_BUTTON_A, false);
    EXPECT_TRUE(Down(A)) << "the second pad still holds A";

    Lean(first, -32768);
    EXPECT_TRUE(Down(Left));
    Lean(first, -6000);
    EXPECT_FALSE(Down(Left)) << "inside the dead zone";
    Hold(first, SDL_CONTROLLER_BUTTON_DPAD_LEFT, true);
    EXPECT_TRUE(Down(Left));

    // Pulled out while A is held: A goes up at once, before the kit has even
    // handled the removal, and stays up once it has.
    Unplug(second);
    EXPECT_FALSE(Down(A));
    kit::Event event;
    while (kit::NextEvent(event)) {
    }
    EXPECT_FALSE(Down(A));
    EXPECT_TRUE(Down(Left)) << "the first pad still holds the d-pad";

    // A press and release between two polls still counts once, as a key tap does.
    Hold(first, SDL_CONTROLLER_BUTTON_START, true);
    SDL_PumpEvents();
    Hold(first, SDL_CONTROLLER_BUTTON_START, false);
    SDL_PumpEvents();
    EXPECT_TRUE(Down(Space));
    EXPECT_FALSE(Down(Space));
}

}  // namespace
