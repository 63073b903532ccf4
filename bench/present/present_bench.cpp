// Presenting one 640 x 480 frame onto outputs of 1x, 2x, 3x, 2.5x, and the
// full screens of 1920 x 1080 (picture 1440 x 1080, between whole
// multiples) and 2560 x 1440 (picture 1920 x 1440 with bars), on SDL's
// software renderer so that the figures are the CPU's work and need no
// display. Side by side at each size (named Present/SIZE/... so that the
// report sets them beside each other):
// - kit: the presenter as it runs on this renderer (between whole multiples
//   it scales on the processor in one pass);
// - kit_by_renderer: the presenter leaving the scaling to the renderer
//   (between whole multiples: nearest to the next multiple, then smoothed);
// - ref:sdl-one_pass_scaled_copy: SDL's fastest way to fill the picture from
//   a frame, one nearest-neighbour copy of a frame already in the output's
//   pixel format (after clearing the bars, where there are any);
// - kit:into_window_pixels/KERNELS: the presenter's own pass alone (the
//   frame converted to XRGB and scaled into the output's pixels), which is
//   what it does with SDL's software renderer on a window, whose pixels it
//   writes straight into, with each set of kernels the processor runs (the
//   presenter takes the last);
// - kit:match_frame_into_kept_pixels/KERNELS: the same pass on output that
//   holds the last frame, where a match changes little: the ball and both
//   paddles move, so only their rows' changed pixels are scaled again;
// - ref:memcpy-output: a memcpy of the output's bytes, the limit.
#include <SDL.h>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "platform/video/presenter.h"
#include "platform/video/sharp_scaler.h"

namespace {

struct SurfaceDeleter { void operator()(SDL_Surface* s) const { SDL_FreeSurface(s); } };
struct RendererDeleter { void operator()(SDL_Renderer* r) const { SDL_DestroyRenderer(r); } };
struct TextureDeleter { void operator()(SDL_Texture* t) const { SDL_DestroyTexture(t); } };

struct Output {
    std::unique_ptr<SDL_Surface, SurfaceDeleter> surface;
    std::unique_ptr<SDL_Renderer, RendererDeleter> renderer;
    Output(int width, int height)
        : surface(SDL_CreateRGBSurfaceWithFormat(0, width, height, 32, SDL_PIXELFORMAT_RGB888)),
          renderer(surface ? SDL_CreateSoftwareRenderer(surface.get()) : nullptr) {}
};

std::vector<uint16_t> Frame() {
    std::vector<uint16_t> frame(kit::kPictureWidth * kit::kPictureHeight);
    for (size_t i = 0; i < frame.size(); ++i) frame[i] = static_cast<uint16_t>(i * 2654435761u >> 7);
    return frame;
}

void Count(benchmark::State& state, int width, int height) {
    state.counters["frames_per_s"] = benchmark::Counter(static_cast<double>(state.iterations()),
                                                        benchmark::Counter::kIsRate);
    state.counters["out_MB_per_s"] = benchmark::Counter(static_cast<double>(state.iterations()) * width * height * 4 / 1e6,
                                                        benchmark::Counter::kIsRate);
}

void KitPresenter(benchmark::State& state, int width, int height, kit::Presenter::Scaling scaling) {
    Output output(width, height);
    if (!output.renderer) return state.SkipWithError(SDL_GetError());
    kit::Presenter presenter(output.renderer.get(), scaling);
    const std::vector<uint16_t> frame = Frame();
    for (auto _ : state) {
        presenter.Present(frame.data(), kit::kPictureWidth * 2);
        benchmark::DoNotOptimize(output.surface->pixels);
    }
    Count(state, width, height);
}

void KitIntoPixels(benchmark::State& state, int width, int height, const kit::SharpKernels& kernels) {
    const kit::PixelRect picture = kit::PictureRect(width, height);
    std::vector<uint32_t> output(static_cast<size_t>(width) * height);
    const std::vector<uint16_t> frame = Frame();
    kit::SharpScaler scaler(kernels);
    scaler.Resize(picture.width, picture.height);
    uint32_t* corner = output.data() + static_cast<size_t>(picture.y) * width + picture.x;
    for (auto _ : state) {
        scaler.Scale(frame.data(), kit::kPictureWidth * 2, corner, width * 4);
        benchmark::DoNotOptimize(output.data());
        benchmark::ClobberMemory();
    }
    Count(state, width, height);
}

// Two frames of a match in turn: a ball of 8 x 8 moved 3 pixels across and
// down, and both paddles of 64 x 12 moved 4 pixels, on the same field.
void MatchFrameIntoKeptPixels(benchmark::State& state, int width, int height, const kit::SharpKernels& kernels) {
    const kit::PixelRect picture = kit::PictureRect(width, height);
    std::vector<uint32_t> output(static_cast<size_t>(width) * height);
    std::vector<uint16_t> frames[2] = {Frame(), Frame()};
    const auto fill = [](std::vector<uint16_t>& frame, int x, int y, int w, int h, uint16_t colour) {
        for (int row = y; row < y + h; ++row)
            std::fill_n(frame.begin() + row * kit::kPictureWidth + x, w, colour);
    };
    for (int turn = 0; turn < 2; ++turn) {
        fill(frames[turn], 300 + 3 * turn, 240 + 3 * turn, 8, 8, 0xFFFF);
        fill(frames[turn], 200 + 4 * turn, 450, 64, 12, 0x07E0);
        fill(frames[turn], 380 - 4 * turn, 20, 64, 12, 0xF800);
    }
    kit::SharpScaler scaler(kernels);
    scaler.Resize(picture.width, picture.height);
    uint32_t* corner = output.data() + static_cast<size_t>(picture.y) * width + picture.x;
    scaler.Scale(frames[1].data(), kit::kPictureWidth * 2, corner, width * 4);
    int turn = 0;
    for (auto _ : state) {
        scaler.Scale(frames[turn].data(), kit::kPictureWidth * 2, corner, width * 4, true);
        turn ^= 1;
        benchmark::DoNotOptimize(output.data());
        benchmark::ClobberMemory();
    }
    Count(state, width, height);
}

// SDL at its fastest: a frame already in the output's pixel format, one
// nearest-neighbour copy into the picture's rectangle.
void SdlScaledCopy(benchmark::State& state, int width, int height) {
    Output output(width, height);
    if (!output.renderer) return state.SkipWithError(SDL_GetError());
    SDL_Renderer* renderer = output.renderer.get();
    std::unique_ptr<SDL_Texture, TextureDeleter> texture(SDL_CreateTexture(
        renderer, SDL_PIXELFORMAT_RGB888, SDL_TEXTUREACCESS_STREAMING, kit::kPictureWidth, kit::kPictureHeight));
    SDL_SetTextureScaleMode(texture.get(), SDL_ScaleModeNearest);
    const std::vector<uint16_t> frame565 = Frame();
    std::vector<uint32_t> frame(frame565.size());
    SDL_ConvertPixels(kit::kPictureWidth, kit::kPictureHeight, SDL_PIXELFORMAT_RGB565, frame565.data(),
                      kit::kPictureWidth * 2, SDL_PIXELFORMAT_RGB888, frame.data(), kit::kPictureWidth * 4);
    const kit::PixelRect picture = kit::PictureRect(width, height);
    const SDL_Rect target{picture.x, picture.y, picture.width, picture.height};
    const bool bars = picture.width != width || picture.height != height;
    SDL_SetRenderDrawColor(renderer, 0, 0, 0, 255);
    for (auto _ : state) {
        SDL_UpdateTexture(texture.get(), nullptr, frame.data(), kit::kPictureWidth * 4);
        if (bars) SDL_RenderClear(renderer);
        SDL_RenderCopy(renderer, texture.get(), nullptr, &target);
        SDL_RenderPresent(renderer);
        benchmark::DoNotOptimize(output.surface->pixels);
    }
    Count(state, width, height);
}

void MemcpyOfOutput(benchmark::State& state, int width, int height) {
    const size_t bytes = static_cast<size_t>(width) * height * 4;
    std::vector<uint8_t> from(bytes, 1), to(bytes);
    for (auto _ : state) {
        std::memcpy(to.data(), from.data(), bytes);
        benchmark::DoNotOptimize(to.data());
        benchmark::ClobberMemory();
    }
    Count(state, width, height);
}

// 1x, 2x, 3x, 2.5x, then the two full screens.
void RegisterSizes() {
    struct Size { int width, height; };
    for (const Size size : {Size{640, 480}, Size{1280, 960}, Size{1920, 1440}, Size{1600, 1200}, Size{1920, 1080},
                            Size{2560, 1440}}) {
        const std::string prefix = "Present/" + std::to_string(size.width) + "x" + std::to_string(size.height) + "/";
        const int w = size.width, h = size.height;
        benchmark::RegisterBenchmark((prefix + "kit").c_str(), [w, h](benchmark::State& state) {
            KitPresenter(state, w, h, kit::Presenter::Scaling::Processor);
        });
        for (const kit::SharpKernels* kernels : kit::RunnableSharpKernels())
            benchmark::RegisterBenchmark((prefix + "kit:into_window_pixels/" + kernels->name).c_str(),
                                         [w, h, kernels](benchmark::State& state) { KitIntoPixels(state, w, h, *kernels); });
        for (const kit::SharpKernels* kernels : kit::RunnableSharpKernels())
            benchmark::RegisterBenchmark((prefix + "kit:match_frame_into_kept_pixels/" + kernels->name).c_str(),
                                         [w, h, kernels](benchmark::State& state) {
                                             MatchFrameIntoKeptPixels(state, w, h, *kernels);
                                         });
        benchmark::RegisterBenchmark((prefix + "kit_by_renderer").c_str(), [w, h](benchmark::State& state) {
            KitPresenter(state, w, h, kit::Presenter::Scaling::Renderer);
        });
        benchmark::RegisterBenchmark((prefix + "ref:sdl-one_pass_scaled_copy").c_str(),
                                     [w, h](benchmark::State& state) { SdlScaledCopy(state, w, h); });
        benchmark::RegisterBenchmark((prefix + "ref:memcpy-output").c_str(),
                                     [w, h](benchmark::State& state) { MemcpyOfOutput(state, w, h); });
    }
}

}  // namespace

int main(int argc, char** argv) {
    RegisterSizes();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
