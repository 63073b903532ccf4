// The video driver on a Linux desktop: X11 or Wayland, as the display
// variables say, never one of SDL's invisible drivers unless asked for.
#include <SDL.h>

#include <string>

#include "platform/kit_language.h"
#include "platform/language/language.h"
#include "platform/video/video.h"

namespace kit {

// Rounds of tries at the display before a start gives up (about a third of a
// second in all).
constexpr int kDisplayAttempts = 5;

bool StartDisplayVideo(std::string& why) {
    const char* asked = SDL_getenv("SDL_VIDEODRIVER");
    const bool x11 = SDL_getenv("DISPLAY") != nullptr;
    const bool wayland = SDL_getenv("WAYLAND_DISPLAY") != nullptr;
    if (!asked && !x11 && !wayland) {
        why = KitText("no display (neither DISPLAY nor WAYLAND_DISPLAY is set)");
        return false;
    }
    if (SDL_InitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0) {
        why = FormatText(KitText("no display (%s)"), SDL_GetError());
        return false;
    }
    // Without a display SDL falls back to drivers that show nothing; those
    // are only for runs that ask for them by name.
    const char* driver = SDL_GetCurrentVideoDriver();
    const bool invisible = driver && (SDL_strcmp(driver, "offscreen") == 0 || SDL_strcmp(driver, "dummy") == 0);
    if (!invisible || (asked && SDL_strcasecmp(asked, driver) == 0)) return true;
    SDL_QuitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS);
    if (asked) {
        why = FormatText(KitText("no display (SDL_VIDEODRIVER \"%s\" cannot be started)"), asked);
        return false;
    }
    // An X server may hang up on a client that connects while an earlier
    // connection of the same process is closing (SDL opens the display, closes
    // it and opens it again at once). The next try usually gets in, so the
    // drivers the display variables name are tried again a few times, a
    // little apart, before the start gives up.
    std::string last_error;
    for (int attempt = 1; attempt <= kDisplayAttempts; ++attempt) {
        for (const char* driver : {x11 ? "x11" : nullptr, wayland ? "wayland" : nullptr}) {
            if (!driver) continue;
            SDL_SetHint(SDL_HINT_VIDEODRIVER, driver);
            const bool started = SDL_InitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS) == 0;
            if (!started) last_error = SDL_GetError();
            SDL_SetHint(SDL_HINT_VIDEODRIVER, nullptr);
            if (started) return true;
        }
        SDL_Delay(static_cast<Uint32>(20 * attempt));
    }
    why = FormatText(KitText("no display (DISPLAY and WAYLAND_DISPLAY name none that can be opened: %s)"),
                     last_error.c_str());
    return false;
}

// A desktop shows the frame when it is presented.
void AfterPresent() {}

}  // namespace kit
