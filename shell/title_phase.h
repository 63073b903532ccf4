// Steps of the title scene, shared by the title step and its option console.
#pragma once

namespace TitlePhase {
enum {
    Loading = 0,            // loading frame and title music
    TitleFadingIn = 1,      // title and credit line fade in
    SubtitleFadingIn = 2,   // subtitle fades in over the title
    Waiting = 3,            // menu: keys, header, mode list
    FadingOut = 4,          // picture and music fade out
    Leaving = 5,            // music released, match scene entered
};
}
