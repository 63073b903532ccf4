// The pad-to-key table: the d-pad and the left stick steer, the face
// buttons, shoulders, Start and Back stand for the match's keys, unless the
// player gave those keys to other buttons.
#include "platform/input/pad_keys.h"

namespace kit {
namespace {

constexpr int kLeftArrow = 0xCB, kRightArrow = 0xCD;

PadButtonKeys MakeDefaultTable() {
    PadButtonKeys keys{};
    keys[KitPadLeft] = kLeftArrow;
    keys[KitPadRight] = kRightArrow;
    keys[KitPadA] = 0x1E;              // A: serve
    keys[KitPadB] = 0x1F;              // S
    keys[KitPadLeftShoulder] = 0x2A;   // Left Shift: slow paddle
    keys[KitPadRightShoulder] = 0x2A;
    keys[KitPadStart] = 0x39;          // Space: start, pause
    keys[KitPadBack] = 0x0E;           // Backspace: leave the match
    keys[KitPadY] = 0x1C;              // Return: leave the result
    return keys;
}

PadButtonKeys button_keys = MakeDefaultTable();

}  // namespace

const PadButtonKeys& DefaultPadButtonKeys() {
    static const PadButtonKeys keys = MakeDefaultTable();
    return keys;
}

void SetPadButtonKeys(const PadButtonKeys& keys) {
    for (int button = 0; button < KitPadButtonCount; ++button)
        button_keys[button] = button == KitPadGuide ? 0 : keys[button] & 0xFF;
}

int KeyOfPadButton(int button) {
    if (button < 0 || button >= KitPadButtonCount) return 0;
    return button_keys[button];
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
