// The software back buffer: 640 x 480 RGB565, drawn into by every drawing
// operation and presented by the window layer.
#include <array>

#include "platform/kit_headless.h"
#include "platform/kit_internal.h"
#include "platform/kit_window.h"

namespace kit {

namespace {
std::array<uint16_t, KitScreenWidth * KitScreenHeight> back_pixels{};
Surface565 back_buffer{back_pixels.data(), KitScreenWidth, KitScreenHeight, KitScreenWidth};
}  // namespace

Surface565& BackBuffer() { return back_buffer; }

}  // namespace kit

const uint16_t* KitBackBufferPixels() { return kit::BackBuffer().pixels; }
