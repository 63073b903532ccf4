// The kit's RGB565 blitter against SDL's fastest way to the same pixels and
// against memcpy of the bytes the blit writes, case by case, in one run:
//   Blit/<case>/kit                  the kit (KitDrawImage onto its back buffer)
//   Blit/<case>/ref:sdl-<source>     SDL_BlitSurface onto an RGB565 surface, one
//                                    benchmark per source form (pictures.h)
//   Blit/<case>/ref:memcpy           one memcpy of as many bytes as the blit writes
//   Blit/<case>/ref:limit-runs       the same runs read and written at the same
//                                    places, copied or averaged (limit_pass.h):
//                                    the bound on any blitter for the case
// Each SDL source reports `pixels_off_pct`: the share of pixels that end up
// differing from the kit's by more than 2 steps of red or blue or 4 of green,
// drawn onto the same background. The label names the case's goal as a ratio
// of the reference's time to ours. Also: a screenshot and one typical frame.
#include <SDL.h>
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "archive/file_ops.h"
#include "limit_pass.h"
#include "pictures.h"
#include "platform/draw/blit.h"
#include "platform/kit_draw.h"
#include "platform/kit_internal.h"
#include "platform/kit_system.h"
#include "platform/kit_text.h"
#include "platform/kit_window.h"

namespace {

using bench::Picture;

enum class Tint { None, One, PerSprite };

struct Case {
    std::string name;
    const Picture* picture;
    int level;      // blend level, 255 for blending off
    Tint tint;
    bool sprites;   // 100 copies in a grid, else once at the origin
    const char* goal;
};

constexpr int kSprites = 100;

// Where each drawing goes, and its tint.
template <typename Draw>
void ForEachDraw(const Case& c, Draw draw) {
    if (!c.sprites) {
        draw(0, 0, 255, 160, 64);
        return;
    }
    for (int i = 0; i < kSprites; ++i) draw(5 + (i % 16) * 24, 5 + (i / 16) * 24, 255, i * 2, 0);
}

void SetKitMode(const Case& c) {
    KitSetBlendMode(c.level == 255 ? KitBlendNone : KitBlendAlpha, c.level);
    if (c.tint == Tint::One) KitSetDrawBright(255, 160, 64);
    else KitSetDrawBright(255, 255, 255);
}

void DrawKit(const Case& c, int handle) {
    ForEachDraw(c, [&](int x, int y, int r, int g, int b) {
        if (c.tint == Tint::PerSprite) KitSetDrawBright(r, g, b);
        KitDrawImage(x, y, handle, 1);
    });
}

void DrawSdl(const Case& c, SDL_Surface* source, SDL_Surface* screen) {
    if (c.tint == Tint::One) SDL_SetSurfaceColorMod(source, 255, 160, 64);
    ForEachDraw(c, [&](int x, int y, int r, int g, int b) {
        if (c.tint == Tint::PerSprite) SDL_SetSurfaceColorMod(source, uint8_t(r), uint8_t(g), uint8_t(b));
        SDL_Rect at{x, y, source->w, source->h};
        SDL_BlitSurface(source, nullptr, screen, &at);
    });
}

// A background with every colour channel in use, so blending shows.
std::vector<uint16_t> Background() {
    std::vector<uint16_t> pixels(640 * 480);
    for (int y = 0; y < 480; ++y)
        for (int x = 0; x < 640; ++x) pixels[size_t(y) * 640 + x] = uint16_t((x / 20) << 11 | (y / 8) << 5 | ((x + y) / 40));
    return pixels;
}

double PercentOff(const std::vector<uint16_t>& a, const std::vector<uint16_t>& b) {
    auto far = [](int p, int q, int shift, int mask, int steps) {
        return std::abs(((p >> shift) & mask) - ((q >> shift) & mask)) > steps;
    };
    long long off = 0;
    for (size_t i = 0; i < a.size(); ++i) off += far(a[i], b[i], 11, 31, 2) || far(a[i], b[i], 5, 63, 4) || far(a[i], b[i], 0, 31, 2);
    return 100.0 * double(off) / double(a.size());
}

SDL_Surface* Screen() {
    static SDL_Surface* screen = SDL_CreateRGBSurfaceWithFormat(0, 640, 480, 16, SDL_PIXELFORMAT_RGB565);
    return screen;
}

std::vector<uint16_t> KitResult(const Case& c, int handle) {
    kit::Surface565& back = kit::BackBuffer();
    std::vector<uint16_t> start = Background();
    for (int y = 0; y < 480; ++y) std::memcpy(back.pixels + size_t(y) * back.pitch, &start[size_t(y) * 640], 1280);
    SetKitMode(c);
    DrawKit(c, handle);
    std::vector<uint16_t> out(640 * 480);
    for (int y = 0; y < 480; ++y) std::memcpy(&out[size_t(y) * 640], back.pixels + size_t(y) * back.pitch, 1280);
    return out;
}

std::vector<uint16_t> SdlResult(const Case& c, SDL_Surface* source) {
    SDL_Surface* screen = Screen();
    std::vector<uint16_t> start = Background();
    for (int y = 0; y < 480; ++y)
        std::memcpy(static_cast<uint8_t*>(screen->pixels) + size_t(y) * screen->pitch, &start[size_t(y) * 640], 1280);
    DrawSdl(c, source, screen);
    std::vector<uint16_t> out(640 * 480);
    for (int y = 0; y < 480; ++y)
        std::memcpy(&out[size_t(y) * 640], static_cast<uint8_t*>(screen->pixels) + size_t(y) * screen->pitch, 1280);
    return out;
}

// Each case and reference runs three times and reports the fastest: the
// machine may be shared, and a burst of other work then slows one repetition
// rather than the figure. Ours and every reference are timed alike.
void Timing(benchmark::internal::Benchmark* b) {
    b->Unit(benchmark::kMicrosecond)->Repetitions(3)->ReportAggregatesOnly(true)->ComputeStatistics(
        "min", [](const std::vector<double>& v) { return *std::min_element(v.begin(), v.end()); });
}

void RegisterCase(const Case& c) {
    const std::string prefix = "Blit/" + c.name + "/";
    const int handle = bench::LoadKitImage(*c.picture);
    const std::vector<uint16_t> kit_pixels = KitResult(c, handle);
    if (handle < 0 || PercentOff(kit_pixels, Background()) == 0) {
        // Then every comparison below would hold SDL to an empty picture.
        fprintf(stderr, "tessel_draw_bench: the kit drew nothing for %s\n", c.name.c_str());
        std::exit(1);
    }

    benchmark::RegisterBenchmark((prefix + "kit").c_str(), [c, handle](benchmark::State& state) {
        SetKitMode(c);
        for (auto _ : state) {
            DrawKit(c, handle);
            benchmark::DoNotOptimize(kit::BackBuffer().pixels[1000]);
        }
        state.SetLabel(c.goal);
        KitSetBlendMode(KitBlendNone, 0);
        KitSetDrawBright(255, 255, 255);
    })->Apply(Timing);

    for (const bench::SdlSource& source : bench::SdlSources(*c.picture, c.level)) {
        const double off = PercentOff(kit_pixels, SdlResult(c, source.surface));
        SDL_Surface* surface = source.surface;
        benchmark::RegisterBenchmark((prefix + "ref:sdl-" + source.name).c_str(), [c, surface, off](benchmark::State& state) {
            SDL_Surface* screen = Screen();
            for (auto _ : state) {
                DrawSdl(c, surface, screen);
                benchmark::DoNotOptimize(static_cast<uint16_t*>(screen->pixels)[1000]);
            }
            state.counters["pixels_off_pct"] = off;
        })->Apply(Timing);
    }

    const size_t bytes = size_t(bench::DrawnPixels(*c.picture)) * 2 * (c.sprites ? kSprites : 1);
    benchmark::RegisterBenchmark((prefix + "ref:memcpy").c_str(), [bytes](benchmark::State& state) {
        std::vector<uint8_t> from(bytes, 7), to(bytes);
        for (auto _ : state) {
            std::memcpy(to.data(), from.data(), bytes);
            benchmark::ClobberMemory();
        }
        state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bytes));
    })->Apply(Timing);

    std::vector<std::pair<int, int>> at;
    ForEachDraw(c, [&](int x, int y, int, int, int) { at.emplace_back(x, y); });
    const std::vector<bench::WrittenRun> runs = bench::WrittenRuns(*c.picture, at, c.level);
    benchmark::RegisterBenchmark((prefix + "ref:limit-runs").c_str(), [c, runs](benchmark::State& state) {
        std::vector<uint16_t> screen = Background(), picture(size_t(c.picture->width) * c.picture->height);
        for (size_t i = 0; i < picture.size(); ++i)
            picture[i] = kit::To565(c.picture->rgba[i * 4], c.picture->rgba[i * 4 + 1], c.picture->rgba[i * 4 + 2]);
        for (auto _ : state) {
            bench::LimitPass(screen.data(), picture.data(), runs);
            benchmark::ClobberMemory();
        }
    })->Apply(Timing);
}

void BM_Kit_Screenshot(benchmark::State& state) {
    std::string path = "/tmp/tessel-bench-" + std::to_string(getpid()) + "-shot.bmp";
    for (auto _ : state) benchmark::DoNotOptimize(KitSaveScreenshot(path.c_str(), 0, 0, 640, 480));
    std::remove(path.c_str());
}
BENCHMARK(BM_Kit_Screenshot)->Unit(benchmark::kMicrosecond);

// One frame as a match draws it, under a fade: clear, the frame picture, 24
// tinted digits, 100 blocks, two paddles, the ball and two lines of text.
void BM_Kit_ClearAndTypicalFrame(benchmark::State& state) {
    static const Picture title = bench::MakeTitlePicture(), sprite = bench::MakeSprite(), block = bench::MakeBlock();
    const int frame = bench::LoadKitImage(title), digit = bench::LoadKitImage(sprite), brick = bench::LoadKitImage(block);
    kit::Surface565& screen = kit::BackBuffer();
    for (auto _ : state) {
        KitClearScreen();
        KitSetBlendMode(KitBlendAlpha, 200);
        KitDrawImage(0, 0, frame, 1);
        KitSetDrawBright(0, 0, 255);
        for (int i = 0; i < 10; ++i) KitDrawImage(400 + i * 24, 0, digit, 1);
        KitSetDrawBright(0, 255, 0);
        for (int i = 0; i < 4; ++i) KitDrawImage(580 + (i % 2) * 30, 180 + (i / 2) * 60, digit, 1);
        KitSetDrawBright(255, 0, 0);
        for (int i = 0; i < 10; ++i) KitDrawImage(400 + i * 24, 420, digit, 1);
        KitSetDrawBright(255, 255, 255);
        for (int i = 0; i < 100; ++i) KitDrawImage(29 + (i % 10) * 34, 100 + (i / 10) * 24, brick, 1);
        KitDrawImage(160, 440, brick, 1);
        KitDrawImage(160, 20, brick, 1);
        KitDrawImage(200, 300, digit, 1);
        KitDrawText(0, 0, KitColor(255, 255, 255), "VER:0.4.0.4 Pre-Alpha");
        KitDrawFormat(0, 16, KitColor(255, 255, 255), "SPEED:%d", 12);
        benchmark::DoNotOptimize(screen.pixels[1000]);
    }
    KitSetBlendMode(KitBlendNone, 0);
}
BENCHMARK(BM_Kit_ClearAndTypicalFrame)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
    SetArchiveUse(0);
    benchmark::Initialize(&argc, argv);
    static const Picture title = bench::MakeTitlePicture(), opaque = bench::MakeOpaquePicture(),
                         keyed = bench::MakeKeyedPicture(), sprite = bench::MakeSprite(), block = bench::MakeBlock();
    const char* blended = "goal sdl>=10";
    const char* solid = "goal sdl>=3";
    const Case cases[] = {
        {"TitleAlpha128", &title, 128, Tint::None, false, blended},
        {"OpaquePicture128", &opaque, 128, Tint::None, false, blended},
        {"TintedSprites100", &sprite, 255, Tint::One, true, blended},
        {"TintedSprites100_TintPerSprite", &sprite, 255, Tint::PerSprite, true, blended},
        {"TitleAlpha255", &title, 255, Tint::None, false, solid},
        {"OpaquePicture", &opaque, 255, Tint::None, false, "goal sdl>=3 memcpy>=0.5"},
        {"KeyedPicture", &keyed, 255, Tint::None, false, solid},
        {"KeyedSprites100", &block, 255, Tint::None, true, solid},
    };
    for (const Case& c : cases) RegisterCase(c);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
