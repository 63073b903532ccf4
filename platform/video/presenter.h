// Inside the kit: draws the 640 x 480 RGB565 frame onto a renderer's whole
// output, in the largest 4:3 rectangle on black. At whole multiples every
// frame pixel becomes an exact square of output pixels; between them the
// frame is enlarged with nearest-neighbour sampling to the next whole
// multiple and smoothed from there ("sharp bilinear"), so pixels stay even
// and crisp without blur.
#pragma once
#include <SDL.h>

#include <cstdint>
#include <memory>

#include "platform/video/scaling.h"

namespace kit {

class Presenter {
public:
    explicit Presenter(SDL_Renderer* renderer);
    bool Ready() const { return frame_ != nullptr; }
    // Draws the frame (pitch in bytes) and presents it; 0, or -1.
    int Present(const uint16_t* pixels, int pitch);
    // Where the last frame went, in output pixels.
    PixelRect Picture() const { return picture_; }

private:
    struct TextureDeleter { void operator()(SDL_Texture* t) const { SDL_DestroyTexture(t); } };
    using Texture = std::unique_ptr<SDL_Texture, TextureDeleter>;

    // The frame enlarged to `scale` times its size, made when the scale changes.
    SDL_Texture* Enlarged(int scale);

    SDL_Renderer* renderer_;
    Texture frame_;
    Texture enlarged_;
    int enlarged_scale_ = 0;
    PixelRect picture_;
};

}  // namespace kit
