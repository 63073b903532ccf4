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

// Starts and stops latching key presses between two key polls.
void StartKeyWatch();
void StopKeyWatch();
// Forgets the key presses noted since the last key poll. A modal loop (a
// prompt, a movie) reads its keys as events; when it returns, keys it saw
// pressed and released must not read as down at the frame loop's next poll.
void ForgetKeyPresses();

// Game pads are opened so that their button presses arrive as events.
void StartPads();
void StopPads();
void NotePadAdded(int device_index);
void NotePadRemoved(int instance_id);

// DirectInput key code of an SDL scancode, 0 for keys without one.
int DirectInputKey(int sdl_scancode);

}  // namespace kit
