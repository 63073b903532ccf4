// Presenting the frame at any output size; see presenter.h.
#include "platform/video/presenter.h"

#include "platform/layer/layer.h"

namespace kit {

Presenter::Presenter(SDL_Renderer* renderer) : renderer_(renderer) {
    // A 32-bit frame: scaling then copies pixels of the output's own size,
    // which SDL's software renderer does several times faster than it
    // converts and scales RGB565 in one go.
    frame_.reset(SDL_CreateTexture(renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING,
                                   kPictureWidth, kPictureHeight));
}

SDL_Texture* Presenter::Enlarged(int scale) {
    if (scale != enlarged_scale_) {
        enlarged_.reset(SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_TARGET,
                                          kPictureWidth * scale, kPictureHeight * scale));
        enlarged_scale_ = enlarged_ ? scale : 0;
        if (enlarged_) SDL_SetTextureScaleMode(enlarged_.get(), SDL_ScaleModeLinear);
    }
    return enlarged_.get();
}

int Presenter::Present(const uint16_t* pixels, int pitch) {
    if (!frame_) return -1;
    void* texels = nullptr;
    int texel_pitch = 0;
    if (SDL_LockTexture(frame_.get(), nullptr, &texels, &texel_pitch) != 0) return -1;
    const int converted = SDL_ConvertPixels(kPictureWidth, kPictureHeight, SDL_PIXELFORMAT_RGB565, pixels, pitch,
                                            SDL_PIXELFORMAT_ARGB8888, texels, texel_pitch);
    SDL_UnlockTexture(frame_.get());
    if (converted != 0) return -1;
    int output_width = 0, output_height = 0;
    if (SDL_GetRendererOutputSize(renderer_, &output_width, &output_height) != 0) return -1;
    picture_ = ChosenPictureRect(output_width, output_height);
    const SDL_Rect target{picture_.x, picture_.y, picture_.width, picture_.height};
    const int scale = NearestScale(picture_);

    // What is drawn into the picture's rectangle, and how it is sampled there.
    SDL_Texture* source = frame_.get();
    SDL_ScaleMode frame_sampling = SDL_ScaleModeNearest;
    if (!WholeMultiple(picture_)) {
        SDL_Texture* enlarged = scale > 1 && SDL_RenderTargetSupported(renderer_) ? Enlarged(scale) : nullptr;
        if (enlarged && SDL_SetRenderTarget(renderer_, enlarged) == 0) {
            SDL_SetTextureScaleMode(frame_.get(), SDL_ScaleModeNearest);
            SDL_RenderCopy(renderer_, frame_.get(), nullptr, nullptr);
            SDL_SetRenderTarget(renderer_, nullptr);
            source = enlarged;
        } else {
            // Below 640 x 480, or without render targets: smooth straight from the frame.
            frame_sampling = SDL_ScaleModeLinear;
        }
    }
    SDL_SetTextureScaleMode(frame_.get(), frame_sampling);
    SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255);
    SDL_RenderClear(renderer_);
    if (picture_.width > 0) SDL_RenderCopy(renderer_, source, nullptr, &target);
    DrawLayer(renderer_, picture_.x, picture_.y, picture_.width, picture_.height);
    SDL_RenderPresent(renderer_);
    return 0;
}

}  // namespace kit
