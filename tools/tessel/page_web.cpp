// The game's side of its browser page. A page is never closed the way a
// window is: the tab goes to the background, or away with the browser, and
// nothing runs after that. So the page asks for the save file whenever it
// is hidden, the one moment it is sure to get, as the desktop game writes it
// at every orderly exit.
#include "page_web.h"

#include <emscripten.h>

#include "platform/kit_headless.h"
#include "shell/shell.h"

namespace {

void TellFrame(int frame_body) {
    EM_ASM({ if (Module['tesselFrame']) Module['tesselFrame']($0); }, frame_body);
}

}  // namespace

void WatchFramesForPage() { frame_observer = TellFrame; }

void TellPageGameEnded(int status) {
    EM_ASM({ if (Module['tesselGameEnded']) Module['tesselGameEnded']($0); }, status);
}

extern "C" {

// Writes Data.dat as the game's exit does. Before the game has read the file
// the record is all zero (a read record holds a speed of 1 to 99), and
// nothing is written, so that a hide during loading never replaces the
// player's file with zeros.
EMSCRIPTEN_KEEPALIVE void tessel_store_saves() {
    if (SaveData.speed != 0) StoreSaveData();
}

// The back buffer as a PNG file in the page's file system, as the headless
// runner dumps it (the page test compares the two).
EMSCRIPTEN_KEEPALIVE int tessel_dump_frame(const char* path) { return KitWriteBackBufferPng(path); }

// What the page test reads of the game: the scene and a key's hold counter.
EMSCRIPTEN_KEEPALIVE int tessel_scene() { return shell.scene; }
EMSCRIPTEN_KEEPALIVE int tessel_key_hold(int key) { return key >= 0 && key < 256 ? KeyHold[key] : 0; }

}  // extern "C"
