// Inside the kit: RGB565 frame pixels as 32-bit XRGB, the format of the
// window's own pixels and of the presenter's textures. The channels are
// widened exactly as SDL's own conversion widens them (5 bits: v * 255 / 31
// rounded down; 6 bits: 4 g plus g / 24), so that every way the frame
// reaches the screen shows the same colours.
#pragma once
#include <cstdint>

namespace kit {

// `count` pixels from `from` into `to`; eight at a time where the processor
// has SSE2.
void ExpandRgb565(const uint16_t* from, uint32_t* to, int count);

}  // namespace kit
