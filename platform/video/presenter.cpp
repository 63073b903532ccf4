// Presenting the frame at any output size; see presenter.h.
#include "platform/video/presenter.h"

#include <algorithm>
#include <cstring>

#include "platform/layer/layer.h"
#include "platform/video/colour_expansion.h"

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
    for (int y = 0; y < kPictureHeight; ++y)
        ExpandRgb565(reinterpret_cast<const uint16_t*>(reinterpret_cast<const uint8_t*>(pixels) + y * pitch),
                     reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(texels) + y * texel_pitch), kPictureWidth);
    SDL_UnlockTexture(frame_.get());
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
    picture_ = ChosenPictureRect(output_width, output_height);
    const SDL_Rect target{picture_.x, picture_.y, picture_.width, picture_.height};
    const bool on_processor = scaling_ == Scaling::Processor && picture_.width > 0;
    SDL_Texture* source = nullptr;
    bool window_kept = false;
    SDL_Surface* window_pixels = on_processor ? ScaledIntoWindowPixels(pixels, pitch, window_kept) : nullptr;
    if (!window_pixels) {
        // Through a texture, at whole multiples the renderer's one
        // nearest-neighbour copy is the cheapest way.
        const bool own_texture = on_processor && !WholeMultiple(picture_);
        source = own_texture ? FrameScaledOnProcessor(pixels, pitch) : FrameByRenderer(pixels, pitch);
        if (!source) return -1;
    }
    if (window_kept) {
        FillBars(output_width, output_height, refresh_rows_.begin, refresh_rows_.end);
        ++refresh_slice_;
    } else {
        FillBars(output_width, output_height);
        bars_surface_ = window_pixels;
        bars_width_ = window_pixels ? window_pixels->w : 0;
        bars_height_ = window_pixels ? window_pixels->h : 0;
        bars_picture_ = picture_;
        refresh_slice_ = 0;
    }
    if (source && picture_.width > 0) SDL_RenderCopy(renderer_, source, nullptr, &target);
    layer_drew_ = DrawLayer(renderer_, picture_.x, picture_.y, picture_.width, picture_.height);
    if (window_pixels) {
        const bool whole = !window_kept || layer_drew_ || show_whole_next_;
        show_whole_next_ = false;
        ShowWindowPixels(window_pixels, whole);
    } else {
        SDL_RenderPresent(renderer_);
    }
    return 0;
}

void Presenter::ShowWindowPixels(const SDL_Surface* surface, bool whole) {
    // What the renderer still holds queued (bars, the layer) is drawn first.
    SDL_RenderFlush(renderer_);
    SDL_Window* window = SDL_RenderGetWindow(renderer_);
    // SDL's software renderer shows nothing while the window is hidden
    // either; what was drawn meanwhile goes with the next frame shown.
    if (SDL_GetWindowFlags(window) & (SDL_WINDOW_HIDDEN | SDL_WINDOW_MINIMIZED)) {
        show_whole_next_ = true;
        return;
    }
    if (whole) {
        SDL_UpdateWindowSurface(window);
        return;
    }
    // Else only what the scaler wrote (nothing on a still picture; in a
    // match the ball, the paddles and what they hit) goes to the display,
    // where the renderer's present would send the whole window, and the
    // refresh slice. A rectangle narrower than the window costs a display
    // server more per pixel than whole rows (the whole picture sent that way
    // cost it twice the whole window), but these are a small part of the
    // picture: in a match at 2560 x 1440 its time fell by a third against
    // whole rows when measured.
    WindowAreasToShow(scaler_.AreasWritten(), picture_, refresh_rows_, surface->w, shown_areas_);
    SDL_UpdateWindowSurfaceRects(window, shown_areas_.data(), static_cast<int>(shown_areas_.size()));
}

int Presenter::RefreshFrames(int width, int height) {
    constexpr int64_t kSlicePixels = int64_t{2 * kPictureWidth} * (2 * kPictureHeight) / 60;
    const int64_t pixels = int64_t{std::max(width, 0)} * std::max(height, 0);
    // Never more slices than rows, so that each slice holds one.
    return static_cast<int>(std::clamp<int64_t>((pixels + kSlicePixels - 1) / kSlicePixels, 60,
                                                std::max(60, height)));
}

void WindowAreasToShow(const std::vector<SharpScaler::Area>& written, PixelRect picture, SharpScaler::Rows refresh,
                       int width, std::vector<SDL_Rect>& shown) {
    shown.clear();
    if (!refresh.Empty()) shown.push_back({0, refresh.begin, width, refresh.end - refresh.begin});
    const auto add = [&](const SharpScaler::Area& area, int top, int bottom) {
        if (bottom > top) shown.push_back({picture.x + area.left, top, area.right - area.left, bottom - top});
    };
    for (const SharpScaler::Area& area : written) {
        // The parts above and below the slice, which holds the rest.
        const int top = picture.y + area.top, bottom = picture.y + area.bottom;
        if (refresh.Empty()) {
            add(area, top, bottom);
            continue;
        }
        add(area, top, std::min(bottom, refresh.begin));
        add(area, std::max(top, refresh.end), bottom);
    }
}

bool Presenter::WindowPixelsKept(const SDL_Surface* surface) const {
    // The window's own pixels keep what was drawn into them: the bars stay
    // black and the picture as the last frame left it until the surface or
    // the picture's place changes, or the layer drew (over the picture, and
    // a line of it may reach over a bar).
    return surface == bars_surface_ && surface->w == bars_width_ && surface->h == bars_height_ &&
           picture_ == bars_picture_ && !layer_drew_;
}

SDL_Surface* Presenter::ScaledIntoWindowPixels(const uint16_t* pixels, int pitch, bool& kept) {
    SDL_Window* window = SDL_RenderGetWindow(renderer_);
    SDL_RendererInfo info;
    if (!window || SDL_GetRendererInfo(renderer_, &info) != 0 || !(info.flags & SDL_RENDERER_SOFTWARE)) return nullptr;
    // The surface SDL's software renderer itself draws into.
    SDL_Surface* surface = SDL_GetWindowSurface(window);
    if (!surface || surface->format->format != SDL_PIXELFORMAT_RGB888 || surface->w < picture_.x + picture_.width ||
        surface->h < picture_.y + picture_.height)
        return nullptr;
    // What the renderer still holds queued is drawn first, under the picture.
    SDL_RenderFlush(renderer_);
    if (SDL_MUSTLOCK(surface) && SDL_LockSurface(surface) != 0) return nullptr;
    scaler_.Resize(picture_.width, picture_.height);
    uint8_t* corner = static_cast<uint8_t*>(surface->pixels) + static_cast<size_t>(picture_.y) * surface->pitch +
                      static_cast<size_t>(picture_.x) * sizeof(uint32_t);
    kept = WindowPixelsKept(surface);
    const int slices = RefreshFrames(surface->w, surface->h);
    refresh_slice_ %= slices;
    refresh_rows_ = kept ? SharpScaler::Rows{surface->h * refresh_slice_ / slices,
                                             surface->h * (refresh_slice_ + 1) / slices}
                         : SharpScaler::Rows{0, 0};
    scaler_.Scale(pixels, pitch, reinterpret_cast<uint32_t*>(corner), surface->pitch, kept,
                  {refresh_rows_.begin - picture_.y, refresh_rows_.end - picture_.y});
    if (SDL_MUSTLOCK(surface)) SDL_UnlockSurface(surface);
    return surface;
}

void Presenter::FillBars(int output_width, int output_height, int top, int bottom) {
    SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255);
    if (picture_.width <= 0) {
        SDL_RenderClear(renderer_);
        return;
    }
    // Only around the picture: its opaque copy covers the rest, and on the
    // processor a full-screen clear costs as much as a fifth of the frame.
    const int right = picture_.x + picture_.width, below = picture_.y + picture_.height;
    const SDL_Rect bars[] = {{0, 0, output_width, picture_.y},
                             {0, below, output_width, output_height - below},
                             {0, picture_.y, picture_.x, picture_.height},
                             {right, picture_.y, output_width - right, picture_.height}};
    for (SDL_Rect bar : bars) {
        // Only the rows from `top` to `bottom`.
        const int from = std::max(bar.y, top), to = std::min(bar.y + bar.h, bottom);
        bar.y = from;
        bar.h = to - from;
        if (bar.w > 0 && bar.h > 0) SDL_RenderFillRect(renderer_, &bar);
    }
}

}  // namespace kit
