// Presenting the frame at any output size; see presenter.h.
#include "platform/video/presenter.h"

#include <cstring>

namespace kit {

bool RendererDrawsOnProcessor(SDL_Renderer* renderer) {
    SDL_RendererInfo info;
    if (SDL_GetRendererInfo(renderer, &info) != 0) return false;
    if (info.flags & SDL_RENDERER_SOFTWARE) return true;
    if (std::strncmp(info.name, "opengl", 6) != 0 || !SDL_GL_GetCurrentContext()) return false;
    // The renderer's context is current on the thread that made it.
    using GetString = const unsigned char* (*)(unsigned int);
    constexpr unsigned int kGlRenderer = 0x1F01;
    const auto get_string = reinterpret_cast<GetString>(SDL_GL_GetProcAddress("glGetString"));
    const auto* name = get_string ? reinterpret_cast<const char*>(get_string(kGlRenderer)) : nullptr;
    if (!name) return false;
    for (const char* rasteriser : {"llvmpipe", "softpipe", "swrast", "Software Rasterizer"})
        if (std::strstr(name, rasteriser)) return true;
    return false;
}

Presenter::Presenter(SDL_Renderer* renderer, Scaling scaling) : renderer_(renderer), scaling_(scaling) {
    if (scaling_ == Scaling::Automatic)
        scaling_ = RendererDrawsOnProcessor(renderer) ? Scaling::Processor : Scaling::Renderer;
    // A 32-bit frame without alpha, like the window's pixels: scaling then
    // copies pixels of the output's own format, which SDL's software
    // renderer does several times faster than it converts, scales or blends.
    frame_.reset(SDL_CreateTexture(renderer, SDL_PIXELFORMAT_RGB888, SDL_TEXTUREACCESS_STREAMING,
                                   kPictureWidth, kPictureHeight));
    if (frame_) SDL_SetTextureBlendMode(frame_.get(), SDL_BLENDMODE_NONE);
}

SDL_Texture* Presenter::Enlarged(int scale) {
    if (scale != enlarged_scale_) {
        enlarged_.reset(SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_RGB888, SDL_TEXTUREACCESS_TARGET,
                                          kPictureWidth * scale, kPictureHeight * scale));
        enlarged_scale_ = enlarged_ ? scale : 0;
        if (enlarged_) {
            SDL_SetTextureScaleMode(enlarged_.get(), SDL_ScaleModeLinear);
            SDL_SetTextureBlendMode(enlarged_.get(), SDL_BLENDMODE_NONE);
        }
    }
    return enlarged_.get();
}

SDL_Texture* Presenter::FrameByRenderer(const uint16_t* pixels, int pitch) {
    void* texels = nullptr;
    int texel_pitch = 0;
    if (SDL_LockTexture(frame_.get(), nullptr, &texels, &texel_pitch) != 0) return nullptr;
    const int converted = SDL_ConvertPixels(kPictureWidth, kPictureHeight, SDL_PIXELFORMAT_RGB565, pixels, pitch,
                                            SDL_PIXELFORMAT_RGB888, texels, texel_pitch);
    SDL_UnlockTexture(frame_.get());
    if (converted != 0) return nullptr;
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
    return source;
}

SDL_Texture* Presenter::FrameScaledOnProcessor(const uint16_t* pixels, int pitch) {
    if (!scaled_ || scaler_.Width() != picture_.width || scaler_.Height() != picture_.height) {
        // XRGB like the window's own pixels, so that the renderer's copy is a
        // plain copy of rows.
        scaled_.reset(SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_RGB888, SDL_TEXTUREACCESS_STREAMING,
                                        picture_.width, picture_.height));
        if (!scaled_) return nullptr;
        SDL_SetTextureBlendMode(scaled_.get(), SDL_BLENDMODE_NONE);
        SDL_SetTextureScaleMode(scaled_.get(), SDL_ScaleModeNearest);
        scaler_.Resize(picture_.width, picture_.height);
    }
    void* texels = nullptr;
    int texel_pitch = 0;
    if (SDL_LockTexture(scaled_.get(), nullptr, &texels, &texel_pitch) != 0) return nullptr;
    scaler_.Scale(pixels, pitch, static_cast<uint32_t*>(texels), texel_pitch);
    SDL_UnlockTexture(scaled_.get());
    return scaled_.get();
}

int Presenter::Present(const uint16_t* pixels, int pitch) {
    if (!frame_) return -1;
    int output_width = 0, output_height = 0;
    if (SDL_GetRendererOutputSize(renderer_, &output_width, &output_height) != 0) return -1;
    picture_ = PictureRect(output_width, output_height);
    const SDL_Rect target{picture_.x, picture_.y, picture_.width, picture_.height};
    // At whole multiples the renderer's one nearest-neighbour copy is the
    // cheapest either way.
    const bool on_processor = scaling_ == Scaling::Processor && picture_.width > 0 && !WholeMultiple(picture_);
    SDL_Texture* source = on_processor ? FrameScaledOnProcessor(pixels, pitch) : FrameByRenderer(pixels, pitch);
    if (!source) return -1;
    SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255);
    SDL_RenderClear(renderer_);
    if (picture_.width > 0) SDL_RenderCopy(renderer_, source, nullptr, &target);
    SDL_RenderPresent(renderer_);
    return 0;
}

}  // namespace kit
