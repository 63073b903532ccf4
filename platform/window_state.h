// Inside the kit: what the event pump tells the window layer about the window.
#pragma once

namespace kit {

// The window was closed or the process was told to quit; stays set.
void NoteWindowClosed();
bool WindowClosed();
// Focus and minimisation, as the window system reports them.
void NoteWindowFocus(bool focused);
void NoteWindowMinimised(bool minimised);

// Starts and stops latching key presses between two key polls.
void StartKeyWatch();
void StopKeyWatch();

// DirectInput key code of an SDL scancode, 0 for keys without one.
int DirectInputKey(int sdl_scancode);

}  // namespace kit
