// Movie playback.
#include "platform/kit_movie.h"

int KitPlayMovie(const char* path, int scale, int skippable) {
    (void)path;
    (void)scale;
    (void)skippable;
    return -1;
}
