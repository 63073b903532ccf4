// Presenting one 640 x 480 frame onto outputs of 1x, 2x, 3x and 2.5x (the
// sharp-bilinear path: nearest to 3x, then smoothed), on SDL's software
// renderer so that the figures are the CPU's work and need no display.
// Side by side at each size: the kit's presenter (RGB565 frame in); SDL's
// fastest way to fill the output from a frame (one nearest-neighbour copy of
// a frame already in the output's format); and a memcpy of the output's
// bytes, the limit.
#include <SDL.h>

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "platform/video/presenter.h"

namespace {

struct SurfaceDeleter { void operator()(SDL_Surface* s) const { SDL_FreeSurface(s); } };
struct RendererDeleter { void operator()(SDL_Renderer* r) const { SDL_DestroyRenderer(r); } };
struct TextureDeleter { void operator()(SDL_Texture* t) const { SDL_DestroyTexture(t); } };

struct Output {
    std::unique_ptr<SDL_Surface, SurfaceDeleter> surface;
    std::unique_ptr<SDL_Renderer, RendererDeleter> renderer;
    Output(int width, int height)
        : surface(SDL_CreateRGBSurfaceWithFormat(0, width, height, 32, SDL_PIXELFORMAT_ARGB8888)),
          renderer(surface ? SDL_CreateSoftwareRenderer(surface.get()) : nullptr) {}
};

std::vector<uint16_t> Frame() {
    std::vector<uint16_t> frame(kit::kPictureWidth * kit::kPictureHeight);
    for (size_t i = 0; i < frame.size(); ++i) frame[i] = static_cast<uint16_t>(i * 2654435761u >> 7);
    return frame;
}

void Count(benchmark::State& state) {
    state.counters["frames_per_s"] = benchmark::Counter(static_cast<double>(state.iterations()),
                                                        benchmark::Counter::kIsRate);
    state.counters["out_MB_per_s"] = benchmark::Counter(
        static_cast<double>(state.iterations()) * state.range(0) * state.range(1) * 4 / 1e6,
        benchmark::Counter::kIsRate);
}

void KitPresenter(benchmark::State& state) {
    Output output(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
    if (!output.renderer) return state.SkipWithError(SDL_GetError());
    kit::Presenter presenter(output.renderer.get());
    const std::vector<uint16_t> frame = Frame();
    for (auto _ : state) {
        presenter.Present(frame.data(), kit::kPictureWidth * 2);
        benchmark::DoNotOptimize(output.surface->pixels);
    }
    Count(state);
}

// SDL at its fastest: a frame already in the output's pixel format, one
// nearest-neighbour copy over the whole output, no black bars to clear.
void SdlScaledCopy(benchmark::State& state) {
    Output output(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
    if (!output.renderer) return state.SkipWithError(SDL_GetError());
    SDL_Renderer* renderer = output.renderer.get();
    std::unique_ptr<SDL_Texture, TextureDeleter> texture(SDL_CreateTexture(
        renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING, kit::kPictureWidth, kit::kPictureHeight));
    SDL_SetTextureScaleMode(texture.get(), SDL_ScaleModeNearest);
    const std::vector<uint16_t> frame565 = Frame();
    std::vector<uint32_t> frame(frame565.size());
    SDL_ConvertPixels(kit::kPictureWidth, kit::kPictureHeight, SDL_PIXELFORMAT_RGB565, frame565.data(),
                      kit::kPictureWidth * 2, SDL_PIXELFORMAT_ARGB8888, frame.data(), kit::kPictureWidth * 4);
    for (auto _ : state) {
        SDL_UpdateTexture(texture.get(), nullptr, frame.data(), kit::kPictureWidth * 4);
        SDL_RenderCopy(renderer, texture.get(), nullptr, nullptr);
        SDL_RenderPresent(renderer);
        benchmark::DoNotOptimize(output.surface->pixels);
    }
    Count(state);
}

void MemcpyOfOutput(benchmark::State& state) {
    const size_t bytes = static_cast<size_t>(state.range(0)) * state.range(1) * 4;
    std::vector<uint8_t> from(bytes, 1), to(bytes);
    for (auto _ : state) {
        std::memcpy(to.data(), from.data(), bytes);
        benchmark::DoNotOptimize(to.data());
        benchmark::ClobberMemory();
    }
    Count(state);
}

// 1x, 2x, 3x, and 2.5x between them.
void Sizes(benchmark::internal::Benchmark* bench) {
    bench->ArgNames({"width", "height"});
    for (int tenths : {10, 20, 30, 25}) bench->Args({64 * tenths, 48 * tenths});
}

BENCHMARK(KitPresenter)->Apply(Sizes);
BENCHMARK(SdlScaledCopy)->Apply(Sizes);
BENCHMARK(MemcpyOfOutput)->Apply(Sizes);

}  // namespace

BENCHMARK_MAIN();
