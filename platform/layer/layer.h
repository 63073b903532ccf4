// The layer subsystem's face inside the kit.
#pragma once
#include <string>

#include "platform/kit_internal.h"

struct SDL_Renderer;

namespace kit {

// The status line set by KitLayerSetStatus; empty when none.
const std::string& LayerStatus();

// The player's settings: read from settings.ini and put in force (volumes,
// keys, pad buttons, scaling, language) once per start of the kit, by the
// start-up box or by KitStart, whichever comes first. KitStop forgets them,
// so that the next start reads the file again.
void LoadPlayerSettings();
void StartLayer();   // a successful KitStart: without a settings file, the note of which key opens the layer
void StopLayer();    // KitStop: closes the layer
// The start-up box's default answer: No (full screen) when the player chose it.
bool PlayerPrefersFullScreen();

// An event of the frame loop's message pass. F10, Tab or the pad's Guide
// button opens the layer; while it is open it takes every key, click and
// button. Nothing opens under the headless drive.
void LayerTakeEvent(const Event& event);
// The same for the kit's own loops (prompts, the movie), which read events
// themselves: true when the event was the layer's (it opened the layer, or
// the layer was open), so that the loop leaves it alone.
bool LayerTookEvent(const Event& event);
// While the layer is open the window's message pass holds the game, as it
// does while the window is in the background, and the sound is paused.
bool LayerOpen();

// Draws what the layer shows now (the panel, the first start's note, the
// status line) over the picture at (x, y, width, height) of the renderer's
// output: after the frame is drawn, before it is presented. Draws nothing
// when there is nothing to show; true when it drew.
bool DrawLayer(SDL_Renderer* renderer, int x, int y, int width, int height);

}  // namespace kit
