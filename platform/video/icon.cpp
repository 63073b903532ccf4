// The window icon (resource 1): the game's icon art.
#include "platform/video/icon_art.h"
#include "platform/video/video.h"

namespace kit {

IconPixels WindowIcon(int resource_id) {
    if (resource_id != 1) return {0, 0, nullptr};
    return {kIconArtSize, kIconArtSize, IconArt().data()};
}

}  // namespace kit
