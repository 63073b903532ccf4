// The pixels the presenter draws, on SDL's software renderer (no window),
// scaled by the renderer and scaled on the processor: exact squares at whole
// multiples, black bars, crisp edges between them, and the processor's one
// pass against sharp bilinear computed here.
#include <SDL.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <utility>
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
    kit::PixelRect Present(const std::vector<uint16_t>& frame, kit::Presenter::Scaling scaling) {
        kit::Presenter presenter(renderer_.get(), scaling);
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
    uint32_t xrgb = 0;
    SDL_ConvertPixels(1, 1, SDL_PIXELFORMAT_RGB565, &pixel, 2, SDL_PIXELFORMAT_RGB888, &xrgb, 4);
    return xrgb & 0xFFFFFF;
}

// Expanded for every RGB565 colour, for the tests that look up millions.
const std::vector<uint32_t>& ExpandedColours() {
    static const std::vector<uint32_t> colours = [] {
        std::vector<uint32_t> all(65536);
        for (size_t pixel = 0; pixel < all.size(); ++pixel) all[pixel] = Expanded(static_cast<uint16_t>(pixel));
        return all;
    }();
    return colours;
}

bool Near(uint32_t a, uint32_t b) {
    for (int shift : {0, 8, 16})
        if (std::abs(static_cast<int>((a >> shift) & 0xFF) - static_cast<int>((b >> shift) & 0xFF)) > 1) return false;
    return true;
}

constexpr kit::Presenter::Scaling kScalings[] = {kit::Presenter::Scaling::Renderer,
                                                 kit::Presenter::Scaling::Processor};

std::string Named(kit::Presenter::Scaling scaling) {
    return scaling == kit::Presenter::Scaling::Processor ? ", on the processor" : ", by the renderer";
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
    for (const auto scaling : kScalings)
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + " x " + std::to_string(c.height) + Named(scaling));
        Output output(c.width, c.height);
        ASSERT_TRUE(output.Ready()) << SDL_GetError();
        const kit::PixelRect picture = output.Present(frame, scaling);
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
    for (const auto scaling : kScalings)
    for (int width : {960, 1440, 1600, 2132}) {
        SCOPED_TRACE(std::to_string(width) + Named(scaling));
        Output output(width, width * 3 / 4 + 11);
        ASSERT_TRUE(output.Ready()) << SDL_GetError();
        const kit::PixelRect picture = output.Present(frame, scaling);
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

// Sharp bilinear along one axis as the renderer's two passes define it: the
// frame enlarged nearest-neighbour to the next whole multiple, smoothed at
// the output pixel's centre. The two frame pixels mixed, and how far toward
// the second (0 where both texels show one frame pixel).
struct AxisSample { int from, to; double toward; };

AxisSample SharpBilinearAt(int x, int frame_size, int output_size) {
    const int scale = (output_size + frame_size - 1) / frame_size;
    const double texel = std::max(0.0, (x + 0.5) * frame_size * scale / output_size - 0.5);
    const int first = static_cast<int>(texel);
    const int from = std::min(first / scale, frame_size - 1), to = std::min((first + 1) / scale, frame_size - 1);
    return {from, to, from == to ? 0.0 : texel - first};
}

// The processor's one pass against sharp bilinear computed here in floating
// point, at sizes between whole multiples (full HD's 1440 x 1080, 16:10's
// 2132 x 1599, 1.5x and a little above 1x) on a frame whose neighbouring
// pixels differ widely: inside enlarged pixels every output pixel is its
// frame pixel's exact colour, at their edges within one step per channel,
// and the bars stay black.
TEST(Presenter, OnTheProcessorMatchesSharpBilinear) {
    std::vector<uint16_t> frame(kit::kPictureWidth * kit::kPictureHeight);
    for (size_t i = 0; i < frame.size(); ++i) frame[i] = static_cast<uint16_t>((i * 2654435761u) >> 13);
    struct Size { int width, height; };
    for (const Size size : {Size{1920, 1080}, Size{2560, 1600}, Size{960, 720}, Size{700, 540}}) {
        SCOPED_TRACE(std::to_string(size.width) + " x " + std::to_string(size.height));
        Output output(size.width, size.height);
        ASSERT_TRUE(output.Ready()) << SDL_GetError();
        const kit::PixelRect picture = output.Present(frame, kit::Presenter::Scaling::Processor);
        ASSERT_FALSE(kit::WholeMultiple(picture));
        int off_inside = 0, off_at_edges = 0, edges = 0, bars_lit = 0, worst = 0;
        for (int y = 0; y < size.height; ++y) {
            for (int x = 0; x < size.width; ++x) {
                const int fx = x - picture.x, fy = y - picture.y;
                if (fx < 0 || fy < 0 || fx >= picture.width || fy >= picture.height) {
                    bars_lit += output.At(x, y) != 0;
                    continue;
                }
                const AxisSample across = SharpBilinearAt(fx, kit::kPictureWidth, picture.width);
                const AxisSample down = SharpBilinearAt(fy, kit::kPictureHeight, picture.height);
                const auto colour = [&](int column, int row) {
                    return ExpandedColours()[frame[row * kit::kPictureWidth + column]];
                };
                const uint32_t corners[4] = {colour(across.from, down.from), colour(across.to, down.from),
                                             colour(across.from, down.to), colour(across.to, down.to)};
                const bool at_edge = across.from != across.to || down.from != down.to;
                edges += at_edge;
                for (int shift : {0, 8, 16}) {
                    const auto channel = [&](int corner) { return static_cast<double>((corners[corner] >> shift) & 0xFF); };
                    const double top = channel(0) + (channel(1) - channel(0)) * across.toward;
                    const double bottom = channel(2) + (channel(3) - channel(2)) * across.toward;
                    const int expected = static_cast<int>(std::lround(top + (bottom - top) * down.toward));
                    const int off = std::abs(static_cast<int>((output.At(x, y) >> shift) & 0xFF) - expected);
                    worst = std::max(worst, off);
                    if (at_edge ? off > 1 : off != 0) {
                        (at_edge ? off_at_edges : off_inside) += 1;
                        break;
                    }
                }
            }
        }
        EXPECT_EQ(off_inside, 0) << "pixels inside enlarged pixels not their frame pixel's colour";
        EXPECT_EQ(off_at_edges, 0) << "pixels at edges more than one step away; the worst " << worst;
        EXPECT_GT(edges, 0);
        EXPECT_EQ(bars_lit, 0);
    }
}

// With SDL's software renderer on a window (the dummy video driver's), the
// picture is scaled straight into the window's pixels: the same pixels as
// through a texture, the renderer's own drawing still under and around it,
// also when the frame before differed in a few rows (which alone are
// scaled again).
TEST(Presenter, IntoTheWindowsOwnPixelsAsThroughATexture) {
    SDL_SetHint(SDL_HINT_VIDEODRIVER, "dummy");
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_VIDEO), 0) << SDL_GetError();
    std::vector<uint16_t> frame(kit::kPictureWidth * kit::kPictureHeight);
    for (size_t i = 0; i < frame.size(); ++i) frame[i] = static_cast<uint16_t>((i * 2654435761u) >> 11);
    struct Size { int width, height; };
    // Full HD, and a whole multiple with bars (the renderer's own copy
    // through a texture).
    for (const Size size : {Size{1920, 1080}, Size{2560, 1440}}) {
        SCOPED_TRACE(std::to_string(size.width) + " x " + std::to_string(size.height));
        std::unique_ptr<SDL_Window, decltype(&SDL_DestroyWindow)> window(
            SDL_CreateWindow("presenter", 0, 0, size.width, size.height, 0), SDL_DestroyWindow);
        ASSERT_TRUE(window) << SDL_GetError();
        std::unique_ptr<SDL_Renderer, RendererDeleter> renderer(
            SDL_CreateRenderer(window.get(), -1, SDL_RENDERER_SOFTWARE));
        ASSERT_TRUE(renderer) << SDL_GetError();
        Output through_texture(size.width, size.height);
        ASSERT_TRUE(through_texture.Ready()) << SDL_GetError();
        through_texture.Present(frame, kit::Presenter::Scaling::Processor);
        // Something left in the window from before must not show.
        SDL_SetRenderDrawColor(renderer.get(), 255, 0, 0, 255);
        SDL_RenderClear(renderer.get());
        SDL_RenderPresent(renderer.get());
        kit::Presenter presenter(renderer.get(), kit::Presenter::Scaling::Processor);
        std::vector<uint16_t> before = frame;
        for (int row : {0, 7, 100, 101, 102, 103, 479})
            for (int x = 0; x < kit::kPictureWidth; ++x) before[row * kit::kPictureWidth + x] ^= 0x5555;
        before[300 * kit::kPictureWidth + 639] ^= 0xFFFF;
        ASSERT_EQ(presenter.Present(before.data(), kit::kPictureWidth * 2), 0);
        for (int frames = 0; frames < 2; ++frames) ASSERT_EQ(presenter.Present(frame.data(), kit::kPictureWidth * 2), 0);
        SDL_Surface* surface = SDL_GetWindowSurface(window.get());
        ASSERT_TRUE(surface) << SDL_GetError();
        int different = 0;
        for (int y = 0; y < size.height; ++y) {
            const auto* row = reinterpret_cast<const uint32_t*>(static_cast<const uint8_t*>(surface->pixels) +
                                                                static_cast<size_t>(y) * surface->pitch);
            for (int x = 0; x < size.width; ++x) different += (row[x] & 0xFFFFFF) != through_texture.At(x, y);
        }
        EXPECT_EQ(different, 0);
    }
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

// The window's pixels keep the bars painted earlier; whatever changes them
// (a new size of the window, pixels drawn over a bar) is black again within
// the frames the presenter promises.
TEST(Presenter, BarsOfTheWindowsOwnPixelsStayBlack) {
    SDL_SetHint(SDL_HINT_VIDEODRIVER, "dummy");
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_VIDEO), 0) << SDL_GetError();
    const std::vector<uint16_t> frame = PatternFrame();
    std::unique_ptr<SDL_Window, decltype(&SDL_DestroyWindow)> window(
        SDL_CreateWindow("presenter", 0, 0, 1920, 1080, 0), SDL_DestroyWindow);
    ASSERT_TRUE(window) << SDL_GetError();
    std::unique_ptr<SDL_Renderer, RendererDeleter> renderer(SDL_CreateRenderer(window.get(), -1, SDL_RENDERER_SOFTWARE));
    ASSERT_TRUE(renderer) << SDL_GetError();
    kit::Presenter presenter(renderer.get(), kit::Presenter::Scaling::Processor);
    const auto present = [&] { ASSERT_EQ(presenter.Present(frame.data(), kit::kPictureWidth * 2), 0); };
    // Red everywhere outside the picture: the bars' pixels as they are now.
    const auto red_outside_picture = [&] {
        SDL_Surface* surface = SDL_GetWindowSurface(window.get());
        const kit::PixelRect picture = presenter.Picture();
        int red = 0;
        for (int y = 0; y < surface->h; ++y) {
            const auto* row = reinterpret_cast<const uint32_t*>(static_cast<const uint8_t*>(surface->pixels) +
                                                                static_cast<size_t>(y) * surface->pitch);
            for (int x = 0; x < surface->w; ++x) {
                const bool inside = x >= picture.x && x < picture.x + picture.width && y >= picture.y &&
                                    y < picture.y + picture.height;
                red += !inside && (row[x] & 0xFFFFFF) != 0;
            }
        }
        return red;
    };
    const auto paint_red = [&] {
        SDL_SetRenderDrawColor(renderer.get(), 255, 0, 0, 255);
        SDL_RenderClear(renderer.get());
        SDL_RenderFlush(renderer.get());
    };
    present();
    EXPECT_EQ(red_outside_picture(), 0);

    // A new size: new pixels, a new place for the picture, bars at once.
    SDL_SetWindowSize(window.get(), 1600, 1080);
    SDL_GetWindowSurface(window.get());
    paint_red();
    present();
    EXPECT_EQ(presenter.Picture().x, (1600 - 1440) / 2);
    EXPECT_EQ(red_outside_picture(), 0) << "the first frame at the new size";

    // Something drawn over a bar behind the presenter's back: black again
    // once the refresh went round the window.
    paint_red();
    const int frames = kit::Presenter::RefreshFrames(1600, 1080);
    for (int frame = 0; frame < frames; ++frame) present();
    EXPECT_EQ(red_outside_picture(), 0) << "within " << frames << " frames";
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

// What goes to the display: the refresh slice across the window, what the
// scaler wrote where the picture lies, and nothing twice.
TEST(Presenter, SendsEachWrittenOrRefreshedPixelOnce) {
    using Area = kit::SharpScaler::Area;
    struct Case {
        const char* what;
        std::vector<Area> written;   // picture pixels; the picture lies at 320, 100
        kit::SharpScaler::Rows refresh;   // window rows
        std::vector<SDL_Rect> shown;
    };
    const Case cases[] = {
        {"nothing", {}, {0, 0}, {}},
        {"the refresh slice alone", {}, {24, 48}, {{0, 24, 2560, 24}}},
        {"written areas alone", {{0, 3, 0, 1920}, {9, 12, 30, 60}}, {0, 0}, {{320, 100, 1920, 3}, {350, 109, 30, 3}}},
        {"the slice apart from them", {{0, 3, 30, 60}, {300, 303, 0, 9}}, {24, 48},
         {{0, 24, 2560, 24}, {350, 100, 30, 3}, {320, 400, 9, 3}}},
        {"the slice inside an area", {{0, 90, 30, 60}}, {120, 144},
         {{0, 120, 2560, 24}, {350, 100, 30, 20}, {350, 144, 30, 46}}},
        {"the slice over an area's end", {{0, 30, 30, 60}}, {120, 144}, {{0, 120, 2560, 24}, {350, 100, 30, 20}}},
        {"the slice over an area's start", {{30, 60, 30, 60}}, {120, 144}, {{0, 120, 2560, 24}, {350, 144, 30, 16}}},
        {"the slice over a whole area", {{30, 40, 30, 60}}, {120, 144}, {{0, 120, 2560, 24}}},
    };
    for (const Case& c : cases) {
        std::vector<SDL_Rect> shown{{1, 2, 3, 4}};   // emptied first
        kit::WindowAreasToShow(c.written, kit::PixelRect{320, 100, 1920, 1440}, c.refresh, 2560, shown);
        ASSERT_EQ(shown.size(), c.shown.size()) << c.what;
        for (size_t i = 0; i < shown.size(); ++i) {
            const SDL_Rect& got = shown[i];
            const SDL_Rect& want = c.shown[i];
            EXPECT_TRUE(got.x == want.x && got.y == want.y && got.w == want.w && got.h == want.h)
                << c.what << ": rectangle " << i << " is " << got.x << ", " << got.y << ", " << got.w << " x " << got.h;
        }
    }
}

}  // namespace
