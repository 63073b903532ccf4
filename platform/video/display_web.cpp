// The video driver in a browser page: SDL's emscripten driver on the page's
// canvas (#canvas), which the page scales and puts in full screen itself.
#include <SDL.h>
#include <emscripten.h>

#include <string>

#include "platform/video/video.h"

namespace kit {

bool StartDisplayVideo(std::string& why) {
    // SDL takes the keys from the whole page (its default), so that no
    // element has to hold the focus.
    if (SDL_InitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0) {
        why = std::string("no canvas (") + SDL_GetError() + ")";
        return false;
    }
    return true;
}

void AfterPresent() {
    // The canvas shows a frame only once the page has control again: a
    // frame presented by a loop that does not wait next (the "Now Loading"
    // flips, a frame body running late) is shown here.
    emscripten_sleep(0);
}

}  // namespace kit
