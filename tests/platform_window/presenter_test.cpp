// The pixels the presenter draws, on SDL's software renderer (no window):
// exact squares at whole multiples, black bars, and crisp edges between them.
#include <SDL.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <vector>

#include "platform/video/presenter.h"

namespace {

struct SurfaceDeleter { void operator()(SDL_Surface* s) const { SDL_FreeSurface(s); } };
struct RendererDeleter { void operator()(SDL_Renderer* r) const { SDL_DestroyRenderer(r); } };

// An output of the given size and the frame presented onto it.
class Output {
public:
    Output(int width, int height)
        : surface_(SDL_CreateRGBSurfaceWithFormat(0, width, height, 32, SDL_PIXELFORMAT_ARGB8888)),
          renderer_(surface_ ? SDL_CreateSoftwareRenderer(surface_.get()) : nullptr) {}
    bool Ready() const { return renderer_ != nullptr; }
    kit::PixelRect Present(const std::vector<uint16_t>& frame) {
        kit::Presenter presenter(renderer_.get());
        EXPECT_TRUE(presenter.Ready());
        EXPECT_EQ(presenter.Present(frame.data(), kit::kPictureWidth * 2), 0);
        return presenter.Picture();
    }
    // Red, green and blue of an output pixel.
    uint32_t At(int x, int y) const {
        const auto* row = static_cast<const uint8_t*>(surface_->pixels) + static_cast<size_t>(y) * surface_->pitch;
        return reinterpret_cast<const uint32_t*>(row)[x] & 0xFFFFFF;
    }
    int Width() const { return surface_->w; }
    int Height() const { return surface_->h; }

private:
    std::unique_ptr<SDL_Surface, SurfaceDeleter> surface_;
    std::unique_ptr<SDL_Renderer, RendererDeleter> renderer_;
};

// The colour SDL makes of an RGB565 frame pixel in the 32-bit output.
uint32_t Expanded(uint16_t pixel) {
    std::unique_ptr<SDL_PixelFormat, decltype(&SDL_FreeFormat)> format(SDL_AllocFormat(SDL_PIXELFORMAT_RGB565),
                                                                      SDL_FreeFormat);
    Uint8 r, g, b;
    SDL_GetRGB(pixel, format.get(), &r, &g, &b);
    return (uint32_t(r) << 16) | (uint32_t(g) << 8) | b;
}

bool Near(uint32_t a, uint32_t b) {
    for (int shift : {0, 8, 16})
        if (std::abs(static_cast<int>((a >> shift) & 0xFF) - static_cast<int>((b >> shift) & 0xFF)) > 1) return false;
    return true;
}

// Neighbouring frame pixels all differ, so that a block that bled into the
// next one would show.
std::vector<uint16_t> PatternFrame() {
    std::vector<uint16_t> frame(kit::kPictureWidth * kit::kPictureHeight);
    for (int y = 0; y < kit::kPictureHeight; ++y)
        for (int x = 0; x < kit::kPictureWidth; ++x)
            frame[y * kit::kPictureWidth + x] = static_cast<uint16_t>(((x * 7 + y) & 31) << 11 | ((y * 5 + x) & 63) << 5 |
                                                                      ((x + y) & 31));
    return frame;
}

TEST(Presenter, WholeMultiplesGiveExactSquaresOnBlack) {
    struct Case { int width, height, scale; };
    const Case cases[] = {{640, 480, 1}, {1280, 960, 2}, {1380, 960, 2}, {1920, 1440, 3}};
    const std::vector<uint16_t> frame = PatternFrame();
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + " x " + std::to_string(c.height));
        Output output(c.width, c.height);
        ASSERT_TRUE(output.Ready()) << SDL_GetError();
        const kit::PixelRect picture = output.Present(frame);
        ASSERT_EQ(picture.width, kit::kPictureWidth * c.scale);
        int wrong = 0, bars_lit = 0;
        for (int y = 0; y < c.height; ++y) {
            for (int x = 0; x < c.width; ++x) {
                const int fx = x - picture.x, fy = y - picture.y;
                if (fx < 0 || fy < 0 || fx >= picture.width || fy >= picture.height) {
                    bars_lit += output.At(x, y) != 0;
                    continue;
                }
                // Every pixel of a block is the block's first, and that is
                // the frame pixel's colour (SDL's conversions may differ by a level).
                const uint32_t first = output.At(picture.x + fx / c.scale * c.scale, picture.y + fy / c.scale * c.scale);
                const uint16_t source = frame[(fy / c.scale) * kit::kPictureWidth + fx / c.scale];
                wrong += output.At(x, y) != first || !Near(first, Expanded(source));
            }
        }
        EXPECT_EQ(wrong, 0) << "output pixels that are not their frame pixel's colour";
        EXPECT_EQ(bars_lit, 0);
    }
}

// Between whole multiples (from 1.5x on; below it a one-pixel detail cannot
// always keep a pixel of its own): one-pixel stripes of white and black stay
// stripes. Every frame column shows in its own colour, and no more than one
// blended pixel stands between two stripes; plain smoothing would blur most
// of them, plain nearest sampling would not blend at all.
TEST(Presenter, BetweenWholeMultiplesEdgesBlendAtMostOnePixel) {
    std::vector<uint16_t> frame(kit::kPictureWidth * kit::kPictureHeight);
    for (size_t i = 0; i < frame.size(); ++i) frame[i] = (i % kit::kPictureWidth) % 2 ? 0x0000 : 0xFFFF;
    for (int width : {960, 1440, 1600, 2132}) {
        SCOPED_TRACE(width);
        Output output(width, width * 3 / 4 + 11);
        ASSERT_TRUE(output.Ready()) << SDL_GetError();
        const kit::PixelRect picture = output.Present(frame);
        ASSERT_EQ(picture.width, width);
        const int y = picture.y + picture.height / 2;
        int stripes = 0, blended = 0, blended_in_a_row = 0, most_in_a_row = 0;
        char last = 0;
        for (int x = picture.x; x < picture.x + picture.width; ++x) {
            const int green = (output.At(x, y) >> 8) & 0xFF;
            const char kind = green >= 248 ? 'W' : green <= 7 ? 'B' : 'M';
            if (kind == 'M') {
                ++blended;
                most_in_a_row = std::max(most_in_a_row, ++blended_in_a_row);
            } else {
                blended_in_a_row = 0;
                stripes += kind != last;
                last = kind;
            }
        }
        EXPECT_EQ(stripes, kit::kPictureWidth) << "frame columns lost";
        EXPECT_LE(most_in_a_row, 1);
        EXPECT_GT(blended, 0) << "no smoothing at all: uneven nearest-neighbour widths";
        EXPECT_EQ(output.At(picture.x, picture.y - 1 < 0 ? picture.y + picture.height : picture.y - 1), 0u)
            << "bar above or below the picture";
    }
}

}  // namespace
