// The pad-to-key table: the d-pad and the left stick steer, the face
// buttons, shoulders, Start and Back stand for the match's keys.
#include "platform/input/pad_keys.h"

namespace kit {
namespace {

constexpr int kLeftArrow = 0xCB, kRightArrow = 0xCD;

}  // namespace

int KeyOfPadButton(int button) {
    switch (button) {
    case KitPadLeft: return kLeftArrow;
    case KitPadRight: return kRightArrow;
    case KitPadA: return 0x1E;              // A: serve
    case KitPadB: return 0x1F;              // S
    case KitPadLeftShoulder:
    case KitPadRightShoulder: return 0x2A;  // Left Shift: slow paddle
    case KitPadStart: return 0x39;          // Space: start, pause
    case KitPadBack: return 0x0E;           // Backspace: leave the match
    case KitPadY: return 0x1C;              // Return: leave the result
    default: return 0;
    }
}

void PressPadKeys(const PadReading& pad, char state[256]) {
    constexpr char kDown = static_cast<char>(0x80);
    for (int button = 0; button < KitPadButtonCount; ++button) {
        const int key = KeyOfPadButton(button);
        if (pad.buttons[button] && key) state[key] = kDown;
    }
    const int across = pad.axes[KitPadLeftX];
    if (across < -kStickDeadZone) state[kLeftArrow] = kDown;
    if (across > kStickDeadZone) state[kRightArrow] = kDown;
}

}  // namespace kit
