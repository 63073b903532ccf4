// The video subsystem's face inside the kit: the window's state as the event
// pump reports it, full screen, the pointer, and the window icon. Other
// subsystems of the kit include this header, never the files beside it.
#pragma once
#include <cstdint>
#include <string>

namespace kit {

// Starts SDL's video on a real display; false, with the reason, when there
// is none (SDL's invisible drivers count only when asked for by name). Each
// kind of desktop has its own piece (display_linux.cpp).
bool StartDisplayVideo(std::string& why);
// After each presented frame: a system that shows frames only between its
// own turns (a browser page) gives the frame its turn there.
void AfterPresent();

// The window was closed or the process was told to quit; stays set.
void NoteWindowClosed();
bool WindowClosed();
// Focus and minimisation, as the window system reports them.
void NoteWindowFocus(bool focused);
void NoteWindowMinimised(bool minimised);
// The window system lost what the window showed (it was covered or moved
// off screen): the next frame shows all of it again.
void NoteWindowExposed();
// Holds the caller while the player's layer is open, presenting the last
// frame with the layer over it; returns once it is closed (or the window is).
// The frame loop's message pass holds this way, and so do the kit's own
// loops (the prompts, the movie), which read their events themselves.
void HoldWhileLayerOpen();

// Alt+Enter was pressed: the next presented frame switches between the
// window and full screen.
void AskFullScreenToggle();
bool ShowingFullScreen();
// Hides the mouse pointer while it is over the picture, shows it over the
// black bars around it.
void UpdatePointer();
// A point of the window (as SDL's mouse events give it) in the output's pixels.
void OutputPixelOfWindowPoint(int& x, int& y);

// The window icon of a resource ID, from the kit's own data: ARGB8888 pixels,
// row after row. width 0 when there is none.
struct IconPixels { int width, height; const uint32_t* argb; };
IconPixels WindowIcon(int resource_id);

}  // namespace kit
