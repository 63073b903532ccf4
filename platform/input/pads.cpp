// Game pads, opened at start-up and as they are plugged in, closed as they
// go away and at shut-down. A pad with a game-controller mapping (SDL's own
// database, or SDL_GAMECONTROLLERCONFIG) plays the game by holding keys of
// the key snapshot; any pad's fresh button press also stops the staff-roll
// movie, which is why pads without a mapping are opened too.
#include <SDL.h>

#include <algorithm>
#include <array>
#include <memory>
#include <vector>

#include "platform/input/input.h"
#include "platform/input/pad_keys.h"

static_assert(int{KitPadA} == int{SDL_CONTROLLER_BUTTON_A} && int{KitPadStart} == int{SDL_CONTROLLER_BUTTON_START} &&
                  int{KitPadRight} == int{SDL_CONTROLLER_BUTTON_DPAD_RIGHT} &&
                  int{KitPadLeftY} == int{SDL_CONTROLLER_AXIS_LEFTY},
              "the kit's pad numbers are SDL's");

namespace kit {
namespace {

struct CloseController {
    void operator()(SDL_GameController* pad) const { SDL_GameControllerClose(pad); }
};
struct CloseJoystick {
    void operator()(SDL_Joystick* joystick) const { SDL_JoystickClose(joystick); }
};

std::vector<std::unique_ptr<SDL_GameController, CloseController>> controllers;
std::vector<std::unique_ptr<SDL_Joystick, CloseJoystick>> unmapped;
bool pads_started = false;
// Buttons (of any pad) held when the player's layer closed.
std::array<bool, KitPadButtonCount> held_back{};

SDL_JoystickID IdOf(SDL_GameController* pad) {
    return SDL_JoystickInstanceID(SDL_GameControllerGetJoystick(pad));
}

bool IsOpen(SDL_JoystickID id) {
    return std::any_of(controllers.begin(), controllers.end(), [&](const auto& pad) { return IdOf(pad.get()) == id; }) ||
           std::any_of(unmapped.begin(), unmapped.end(),
                       [&](const auto& joystick) { return SDL_JoystickInstanceID(joystick.get()) == id; });
}

PadReading Read(SDL_GameController* pad) {
    PadReading reading;
    for (int button = 0; button < KitPadButtonCount; ++button)
        reading.buttons[button] = SDL_GameControllerGetButton(pad, static_cast<SDL_GameControllerButton>(button));
    for (int axis = 0; axis < KitPadAxisCount; ++axis)
        reading.axes[axis] = SDL_GameControllerGetAxis(pad, static_cast<SDL_GameControllerAxis>(axis));
    return reading;
}

}  // namespace

void StartPads() {
    // Without pad support (no device access, say) the game simply has none.
    pads_started = SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER) == 0;
    if (!pads_started) return;
    for (int index = 0; index < SDL_NumJoysticks(); ++index) NotePadAdded(index);
}

void StopPads() {
    controllers.clear();
    unmapped.clear();
    if (pads_started) SDL_QuitSubSystem(SDL_INIT_GAMECONTROLLER);
    pads_started = false;
}

void NotePadAdded(int device_index) {
    if (!pads_started) return;
    // Pads attached at start-up are announced again by SDL; each is opened once.
    if (IsOpen(SDL_JoystickGetDeviceInstanceID(device_index))) return;
    if (SDL_IsGameController(device_index)) {
        if (SDL_GameController* pad = SDL_GameControllerOpen(device_index)) controllers.emplace_back(pad);
    } else if (SDL_Joystick* joystick = SDL_JoystickOpen(device_index)) {
        unmapped.emplace_back(joystick);
    }
}

void NotePadRemoved(int instance_id) {
    std::erase_if(controllers, [&](const auto& pad) { return IdOf(pad.get()) == instance_id; });
    std::erase_if(unmapped, [&](const auto& joystick) { return SDL_JoystickInstanceID(joystick.get()) == instance_id; });
}

void PressKeysOfPads(char state[256]) {
    // A pad pulled out reads as released at once: SDL lets go of its buttons
    // and centres its sticks before the removal reaches the event queue.
    std::array<bool, KitPadButtonCount> down{};
    for (const auto& pad : controllers) {
        PadReading reading = Read(pad.get());
        for (int button = 0; button < KitPadButtonCount; ++button) {
            down[button] = down[button] || reading.buttons[button];
            if (held_back[button]) reading.buttons[button] = false;
        }
        PressPadKeys(reading, state);
    }
    for (int button = 0; button < KitPadButtonCount; ++button) held_back[button] = held_back[button] && down[button];
}

void HoldBackPadButtonsHeldNow() {
    held_back.fill(false);
    for (const auto& pad : controllers) {
        const PadReading reading = Read(pad.get());
        for (int button = 0; button < KitPadButtonCount; ++button) held_back[button] = held_back[button] || reading.buttons[button];
    }
}

}  // namespace kit
