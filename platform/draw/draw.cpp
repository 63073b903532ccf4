// Drawing images onto the back buffer, and the blend mode and tint that
// apply to what is drawn afterwards.
#include <algorithm>

#include "platform/draw/blit.h"
#include "platform/kit_draw.h"
#include "platform/kit_internal.h"

namespace kit {

namespace {
// KitSetBlendMode writes the level, KitSetDrawBright the tint, and both image and text drawing
// read them at the moment of drawing, so a setting holds until the next call changes it.
DrawMode draw_mode;
}

const DrawMode& CurrentDrawMode() { return draw_mode; }

}  // namespace kit

int KitDrawImage(int x, int y, int handle, int transparent) {
    const kit::Image* image = kit::FindImage(handle);
    if (!image) return -1;
    kit::Surface565& screen = kit::BackBuffer();
    kit::BlitImage(screen.pixels, screen.width, screen.height, screen.pitch, *image, x, y, transparent != 0,
                   kit::draw_mode);
    return 0;
}

// KitBlendNone ignores param and restores full level. An unknown mode returns -1 and leaves the
// previous level in force.
int KitSetBlendMode(int mode, int param) {
    if (mode == KitBlendNone) {
        kit::draw_mode.level = 255;
    } else if (mode == KitBlendAlpha) {
        // A param of 300 becomes 255, and -5 becomes 0, at which DrawString draws nothing.
        kit::draw_mode.level = std::clamp(param, 0, 255);
    } else {
        return -1;
    }
    return 0;
}

int KitSetDrawBright(int r, int g, int b) {
    kit::draw_mode.tint_r = uint8_t(std::clamp(r, 0, 255));
    kit::draw_mode.tint_g = uint8_t(std::clamp(g, 0, 255));
    kit::draw_mode.tint_b = uint8_t(std::clamp(b, 0, 255));
    return 0;
}
