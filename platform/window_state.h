// Inside the kit: what the event pump tells the window layer about the window.
#pragma once
#include <string>

namespace kit {

// Starts SDL's video on a real display; false, with the reason, when there
// is none (SDL's invisible drivers count only when asked for by name).
bool StartDisplayVideo(std::string& why);

// The window was closed or the process was told to quit; stays set.
void NoteWindowClosed();
bool WindowClosed();
// Focus and minimisation, as the window system reports them.
void NoteWindowFocus(bool focused);
void NoteWindowMinimised(bool minimised);

// Alt+Enter was pressed: the next presented frame switches between the
// window and full screen.
void AskFullScreenToggle();
bool ShowingFullScreen();
// Hides the mouse pointer while it is over the picture, shows it over the
// black bars around it.
void UpdatePointer();

// Starts and stops watching the keyboard: latching key presses between two
// key polls, and taking Alt+Enter away from the game.
void StartKeyWatch();
void StopKeyWatch();
// Forgets the key presses noted since the last key poll. A modal loop (a
// prompt, a movie) reads its keys as events; when it returns, keys it saw
// pressed and released must not read as down at the frame loop's next poll.
void ForgetKeyPresses();

// Game pads: every pad is opened as it is found, so that its buttons arrive
// as events, and its buttons and stick press keys of the key snapshot.
void StartPads();
void StopPads();
void NotePadAdded(int device_index);
void NotePadRemoved(int instance_id);
// Marks the keys that any open pad holds now as down in `state`.
void PressKeysOfPads(char state[256]);

// DirectInput key code of an SDL scancode, 0 for keys without one.
int DirectInputKey(int sdl_scancode);

}  // namespace kit
