// The player's layer: the kit's own pages and notes, drawn by the presenter
// over the scaled picture at the output's resolution, never into the back
// buffer.
#pragma once

// A status line the layer shows in a corner while it is set (UTF-8; an
// empty text or nullptr clears it), for example a replay's frame.
void KitLayerSetStatus(const char* text);

// The scene whose keys the layer's help page lists; the game tells it after
// every scene step.
enum KitLayerScene { KitLayerSceneOther, KitLayerSceneTitle, KitLayerSceneMatch };
void KitLayerSetScene(int scene);
