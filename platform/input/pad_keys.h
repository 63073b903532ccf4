// Inside the kit: the keys a game pad presses. A pad plays the game by
// holding the keys the game already reads; no SDL here, so that the table
// can be checked without a pad.
#pragma once
#include <array>

#include "platform/kit_pad.h"

namespace kit {

// A pad's buttons, and its left stick from -32768 to 32767.
struct PadReading {
    std::array<bool, KitPadButtonCount> buttons{};
    std::array<int, KitPadAxisCount> axes{};
};

// How far (of 32767) the stick must lean before it presses an arrow: about 30%.
constexpr int kStickDeadZone = 9830;

// The DirectInput key code each pad button presses, 0 for none.
using PadButtonKeys = std::array<int, KitPadButtonCount>;
// The game's own table: the d-pad steers, the face buttons, shoulders, Start
// and Back stand for the match's keys.
const PadButtonKeys& DefaultPadButtonKeys();
// The table in force from now on (the player's pad settings). The Guide
// button never presses a key: it opens the player's layer.
void SetPadButtonKeys(const PadButtonKeys& keys);

// The DirectInput key code a pad button presses; 0 for none.
int KeyOfPadButton(int button);

// Marks every key the pad holds as down (0x80) in `state`; keys already down
// stay down, so that the keyboard and any number of pads add up.
void PressPadKeys(const PadReading& pad, char state[256]);

}  // namespace kit
