// Inside the kit: draws the 640 x 480 RGB565 frame onto a renderer's whole
// output, in the largest 4:3 rectangle on black. At whole multiples every
// frame pixel becomes an exact square of output pixels; between them the
// frame is enlarged with nearest-neighbour sampling to the next whole
// multiple and smoothed from there ("sharp bilinear"), so pixels stay even
// and crisp without blur.
//
// Where the renderer draws on a graphics processor, it does both passes.
// Where it draws on the processor (SDL's software renderer, or OpenGL run in
// software as on a machine without a GPU driver), two full-screen passes,
// the first larger than the screen, cost more than a frame's time: there the
// presenter computes the same picture itself in one pass (sharp_scaler.h):
// with SDL's software renderer straight into the window's pixels, which keep
// the last frame, so that only the output of frame pixels that changed is
// scaled again and sent to the display; else into a texture of the
// picture's size that the renderer copies 1:1.
#pragma once
#include <SDL.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "platform/video/scaling.h"
#include "platform/video/sharp_scaler.h"

namespace kit {

class Presenter {
public:
    // Who scales the frame; Automatic asks what the renderer draws on.
    enum class Scaling { Automatic, Renderer, Processor };

    explicit Presenter(SDL_Renderer* renderer, Scaling scaling = Scaling::Automatic);
    bool Ready() const { return frame_ != nullptr; }
    // Draws the frame (pitch in bytes) and presents it; 0, or -1.
    int Present(const uint16_t* pixels, int pitch);
    // The display lost what the window showed (it was covered): the next
    // frame is shown whole, bars and all.
    void ShowWholeNextFrame() { show_whole_next_ = true; }
    // Where the last frame went, in output pixels.
    PixelRect Picture() const { return picture_; }
    // Whether the frame is scaled on the processor rather than by the renderer.
    bool ScalesOnProcessor() const { return scaling_ == Scaling::Processor; }
    // Window pixels kept from frame to frame are drawn and sent afresh all
    // the same, a slice of their rows each frame, so that nothing drawn
    // behind the presenter's back stays: all of a window of this size within
    // this many frames. A slice is at most a sixtieth of a 2x window's
    // pixels, so a second for that window and longer for a larger one:
    // the whole window at once would hold up a frame, and a sixtieth of a
    // large screen lengthened every frame against the window's.
    static int RefreshFrames(int width, int height);

private:
    struct TextureDeleter { void operator()(SDL_Texture* t) const { SDL_DestroyTexture(t); } };
    using Texture = std::unique_ptr<SDL_Texture, TextureDeleter>;

    // The frame enlarged to `scale` times its size, made when the scale changes.
    SDL_Texture* Enlarged(int scale);
    // The texture that fills the picture's rectangle, made from the frame
    // either way; nullptr on failure.
    SDL_Texture* FrameByRenderer(const uint16_t* pixels, int pitch);
    SDL_Texture* FrameScaledOnProcessor(const uint16_t* pixels, int pitch);
    // SDL's software renderer draws into the window's own pixels: there the
    // picture is scaled straight into them, sparing the copy of a texture of
    // its size, and only where the frame changed when they still hold the
    // last one (`kept`, which the bars then are too). Returns those pixels,
    // or null, having drawn nothing, where the renderer draws elsewhere.
    SDL_Surface* ScaledIntoWindowPixels(const uint16_t* pixels, int pitch, bool& kept);
    // Whether these window pixels still hold the last frame and its bars.
    bool WindowPixelsKept(const SDL_Surface* surface) const;
    // Sends the window's own pixels to the display: all of them, or what the
    // scaler wrote and this frame's refresh slice.
    void ShowWindowPixels(const SDL_Surface* surface, bool whole);
    // Black around the picture's rectangle (everywhere when it is empty), in
    // the window's rows from `top` to `bottom`.
    void FillBars(int output_width, int output_height, int top = 0, int bottom = 1 << 30);

    SDL_Renderer* renderer_;
    Scaling scaling_;
    Texture frame_;
    Texture enlarged_;
    int enlarged_scale_ = 0;
    // The processor's way: the picture at its final size, and its plan.
    Texture scaled_;
    SharpScaler scaler_;
    PixelRect picture_;
    // The window's pixels whose bars are black, as painted last.
    SDL_Surface* bars_surface_ = nullptr;
    int bars_width_ = 0, bars_height_ = 0, refresh_slice_ = 0;
    SharpScaler::Rows refresh_rows_{0, 0};   // this frame's slice, in window rows
    PixelRect bars_picture_;
    bool layer_drew_ = false;
    bool show_whole_next_ = false;
    std::vector<SDL_Rect> shown_areas_;
};

// The window's pixels to send to the display, as rectangles in `shown`:
// what the scaler wrote (`written`, in picture pixels) and the `refresh`
// slice (window rows) across the whole `width`, each pixel once.
void WindowAreasToShow(const std::vector<SharpScaler::Area>& written, PixelRect picture, SharpScaler::Rows refresh,
                       int width, std::vector<SDL_Rect>& shown);

// Whether a renderer draws on the processor: SDL's software renderer, or an
// OpenGL one whose driver rasterises in software (Mesa's llvmpipe, softpipe,
// swrast). Asks OpenGL for its renderer's name, so call it on the thread
// that made the renderer.
bool RendererDrawsOnProcessor(SDL_Renderer* renderer);

}  // namespace kit
