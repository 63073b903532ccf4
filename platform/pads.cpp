// Game pads. The game reads no pad buttons itself, but a fresh press on one
// stops the staff-roll movie, and SDL reports a pad's buttons only while the
// pad is open: every pad is opened at start-up and as it is plugged in, and
// closed as it goes away and at shut-down.
#include <SDL.h>

#include <memory>
#include <vector>

#include "platform/window_state.h"

namespace kit {
namespace {

struct CloseJoystick {
    void operator()(SDL_Joystick* joystick) const { SDL_JoystickClose(joystick); }
};
std::vector<std::unique_ptr<SDL_Joystick, CloseJoystick>> open_pads;
bool pads_started = false;

}  // namespace

void StartPads() {
    // Without pad support (no device access, say) the game simply has none.
    pads_started = SDL_InitSubSystem(SDL_INIT_JOYSTICK) == 0;
    if (!pads_started) return;
    for (int index = 0; index < SDL_NumJoysticks(); ++index) NotePadAdded(index);
}

void StopPads() {
    open_pads.clear();
    if (pads_started) SDL_QuitSubSystem(SDL_INIT_JOYSTICK);
    pads_started = false;
}

void NotePadAdded(int device_index) {
    if (!pads_started) return;
    // Pads attached at start-up are announced again by SDL; each is opened once.
    const SDL_JoystickID id = SDL_JoystickGetDeviceInstanceID(device_index);
    for (const auto& pad : open_pads)
        if (SDL_JoystickInstanceID(pad.get()) == id) return;
    if (SDL_Joystick* joystick = SDL_JoystickOpen(device_index)) open_pads.emplace_back(joystick);
}

void NotePadRemoved(int instance_id) {
    std::erase_if(open_pads, [&](const auto& pad) { return SDL_JoystickInstanceID(pad.get()) == instance_id; });
}

}  // namespace kit
