// Movie playback, blocking until the movie ends, the window closes, or (when
// skippable) a key, mouse button or pad button is freshly pressed.
#pragma once

int KitPlayMovie(const char* path, int scale, int skippable);
