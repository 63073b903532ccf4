// The input subsystem's face inside the kit: the key watch, game pads and
// the key codes of SDL's scancodes. Other subsystems of the kit include this
// header (and pad_keys.h for the pad's key mapping), never the files beside it.
#pragma once

namespace kit {

// Starts and stops watching the keyboard: latching key presses between two
// key polls, and taking Alt+Enter away from the game.
void StartKeyWatch();
void StopKeyWatch();
// Forgets the key presses noted since the last key poll. A modal loop (a
// prompt, a movie) reads its keys as events; when it returns, keys it saw
// pressed and released must not read as down at the frame loop's next poll.
void ForgetKeyPresses();
// Notes a press of `code` for the next key poll, as if it had come between
// two polls (F11 pressed while the player's layer holds the game).
void LatchKeyPress(int code);
// Keys and pad buttons held now read as up for the game until they have been
// released: those that closed the player's layer must not act in the game.
void HoldBackInputHeldNow();

// Game pads: every pad is opened as it is found, so that its buttons arrive
// as events, and its buttons and stick press keys of the key snapshot.
void StartPads();
void StopPads();
void NotePadAdded(int device_index);
void NotePadRemoved(int instance_id);
// Marks the keys that any open pad holds now as down in `state`.
void PressKeysOfPads(char state[256]);
// The buttons held now on every open pad press nothing until released.
void HoldBackPadButtonsHeldNow();

// DirectInput key code of an SDL scancode, 0 for keys without one.
int DirectInputKey(int sdl_scancode);

}  // namespace kit
