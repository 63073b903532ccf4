// The kit's RGB565 blitter against SDL's software blitter on the same work:
// a full-screen alpha-channel picture at blend level 128 and at 255, and 100
// tinted 24 x 24 sprites; plus a screenshot and one typical frame.
#include <SDL.h>
#include <benchmark/benchmark.h>
#include <png.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "archive/file_ops.h"
#include "platform/kit_draw.h"
#include "platform/kit_internal.h"
#include "platform/kit_system.h"
#include "platform/kit_text.h"
#include "platform/kit_window.h"

namespace {

struct Picture {
    int width, height;
    std::vector<uint8_t> rgba;
};

// A title-like picture: opaque shapes with soft edges on a transparent ground.
Picture MakeTitlePicture(int w, int h) {
    Picture p{w, h, std::vector<uint8_t>(size_t(w) * h * 4)};
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            uint8_t* px = &p.rgba[(size_t(y) * w + x) * 4];
            px[0] = uint8_t(x * 255 / w);
            px[1] = uint8_t(y * 255 / h);
            px[2] = uint8_t((x ^ y) & 0xFF);
            int band = (y / 40) % 4;   // opaque bands, clear bands, soft bands
            int edge = x % 80;
            if (band == 3) px[3] = 0;
            else if (edge < 6) px[3] = uint8_t(edge * 42);
            else px[3] = band == 2 ? uint8_t(64 + (x % 128)) : 255;
        }
    }
    return p;
}

Picture MakeSprite(int size) {
    Picture p{size, size, std::vector<uint8_t>(size_t(size) * size * 4)};
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x) {
            uint8_t* px = &p.rgba[(size_t(y) * size + x) * 4];
            bool ring = (x - 12) * (x - 12) + (y - 12) * (y - 12) < 110;
            px[0] = px[1] = px[2] = 255;
            px[3] = ring ? 255 : ((x + y) % 5 == 0 ? 128 : 0);
        }
    return p;
}

std::string WritePicture(const Picture& p, const char* name) {
    std::string path = "/tmp/tessel-bench-" + std::to_string(getpid()) + "-" + name;
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = png_uint_32(p.width);
    image.height = png_uint_32(p.height);
    image.format = PNG_FORMAT_RGBA;
    png_image_write_to_file(&image, path.c_str(), 0, p.rgba.data(), 0, nullptr);
    return path;
}

int LoadKitImage(const Picture& p, const char* name) {
    std::string path = WritePicture(p, name);
    int handle = KitLoadImage(path.c_str());
    std::remove(path.c_str());
    return handle;
}

struct SdlSurfaces {
    SDL_Surface* screen = nullptr;
    SDL_Surface* picture = nullptr;
    SDL_Surface* sprite = nullptr;
};

SDL_Surface* ToSdlSurface(const Picture& p) {
    SDL_Surface* s = SDL_CreateRGBSurfaceWithFormat(0, p.width, p.height, 32, SDL_PIXELFORMAT_ABGR8888);
    for (int y = 0; y < p.height; ++y)
        std::memcpy(static_cast<uint8_t*>(s->pixels) + size_t(y) * s->pitch, &p.rgba[size_t(y) * p.width * 4],
                    size_t(p.width) * 4);
    SDL_SetSurfaceBlendMode(s, SDL_BLENDMODE_BLEND);
    return s;
}

SdlSurfaces& Sdl() {
    static SdlSurfaces s = [] {
        SdlSurfaces out;
        out.screen = SDL_CreateRGBSurfaceWithFormat(0, 640, 480, 16, SDL_PIXELFORMAT_RGB565);
        out.picture = ToSdlSurface(MakeTitlePicture(640, 480));
        out.sprite = ToSdlSurface(MakeSprite(24));
        return out;
    }();
    return s;
}

int KitPicture() {
    static int handle = LoadKitImage(MakeTitlePicture(640, 480), "picture.png");
    return handle;
}
int KitSprite() {
    static int handle = LoadKitImage(MakeSprite(24), "sprite.png");
    return handle;
}

void ResetKitMode() {
    KitSetBlendMode(KitBlendNone, 0);
    KitSetDrawBright(255, 255, 255);
}

void BM_Kit_FullScreenAlpha(benchmark::State& state) {
    int image = KitPicture();
    KitSetBlendMode(KitBlendAlpha, int(state.range(0)));
    for (auto _ : state) {
        KitDrawImage(0, 0, image, 1);
        benchmark::DoNotOptimize(kit::BackBuffer().pixels[1000]);
    }
    ResetKitMode();
}
BENCHMARK(BM_Kit_FullScreenAlpha)->Arg(128)->Arg(255)->Unit(benchmark::kMicrosecond);

void BM_Sdl_FullScreenAlpha(benchmark::State& state) {
    SdlSurfaces& s = Sdl();
    SDL_SetSurfaceAlphaMod(s.picture, uint8_t(state.range(0)));
    for (auto _ : state) {
        SDL_BlitSurface(s.picture, nullptr, s.screen, nullptr);
        benchmark::DoNotOptimize(static_cast<uint16_t*>(s.screen->pixels)[1000]);
    }
    SDL_SetSurfaceAlphaMod(s.picture, 255);
}
BENCHMARK(BM_Sdl_FullScreenAlpha)->Arg(128)->Arg(255)->Unit(benchmark::kMicrosecond);

void BM_Kit_TintedSprites100(benchmark::State& state) {
    int sprite = KitSprite();
    KitSetDrawBright(255, 0, 0);
    for (auto _ : state) {
        for (int i = 0; i < 100; ++i) KitDrawImage(5 + (i % 16) * 24, 5 + (i / 16) * 24, sprite, 1);
        benchmark::DoNotOptimize(kit::BackBuffer().pixels[1000]);
    }
    ResetKitMode();
}
BENCHMARK(BM_Kit_TintedSprites100)->Unit(benchmark::kMicrosecond);

void BM_Sdl_TintedSprites100(benchmark::State& state) {
    SdlSurfaces& s = Sdl();
    SDL_SetSurfaceColorMod(s.sprite, 255, 0, 0);
    for (auto _ : state) {
        for (int i = 0; i < 100; ++i) {
            SDL_Rect at{5 + (i % 16) * 24, 5 + (i / 16) * 24, 24, 24};
            SDL_BlitSurface(s.sprite, nullptr, s.screen, &at);
        }
        benchmark::DoNotOptimize(static_cast<uint16_t*>(s.screen->pixels)[1000]);
    }
    SDL_SetSurfaceColorMod(s.sprite, 255, 255, 255);
}
BENCHMARK(BM_Sdl_TintedSprites100)->Unit(benchmark::kMicrosecond);

// The worst case for the kit's tinted copies: a different tint every sprite.
void BM_Kit_TintedSprites100_TintPerSprite(benchmark::State& state) {
    int sprite = KitSprite();
    for (auto _ : state) {
        for (int i = 0; i < 100; ++i) {
            KitSetDrawBright(255, i * 2, 0);
            KitDrawImage(5 + (i % 16) * 24, 5 + (i / 16) * 24, sprite, 1);
        }
        benchmark::DoNotOptimize(kit::BackBuffer().pixels[1000]);
    }
    ResetKitMode();
}
BENCHMARK(BM_Kit_TintedSprites100_TintPerSprite)->Unit(benchmark::kMicrosecond);

void BM_Sdl_TintedSprites100_TintPerSprite(benchmark::State& state) {
    SdlSurfaces& s = Sdl();
    for (auto _ : state) {
        for (int i = 0; i < 100; ++i) {
            SDL_SetSurfaceColorMod(s.sprite, 255, uint8_t(i * 2), 0);
            SDL_Rect at{5 + (i % 16) * 24, 5 + (i / 16) * 24, 24, 24};
            SDL_BlitSurface(s.sprite, nullptr, s.screen, &at);
        }
        benchmark::DoNotOptimize(static_cast<uint16_t*>(s.screen->pixels)[1000]);
    }
    SDL_SetSurfaceColorMod(s.sprite, 255, 255, 255);
}
BENCHMARK(BM_Sdl_TintedSprites100_TintPerSprite)->Unit(benchmark::kMicrosecond);

void BM_Kit_Screenshot(benchmark::State& state) {
    std::string path = "/tmp/tessel-bench-" + std::to_string(getpid()) + "-shot.bmp";
    for (auto _ : state) benchmark::DoNotOptimize(KitSaveScreenshot(path.c_str(), 0, 0, 640, 480));
    std::remove(path.c_str());
}
BENCHMARK(BM_Kit_Screenshot)->Unit(benchmark::kMicrosecond);

// One frame as a match draws it, under a fade: clear, the frame picture, 24
// tinted digits, 100 blocks, two paddles, the ball and two lines of text.
void BM_Kit_ClearAndTypicalFrame(benchmark::State& state) {
    int frame = KitPicture();
    int block = KitSprite();
    Picture digit_picture = MakeSprite(24);
    int digit = LoadKitImage(digit_picture, "digit.png");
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
        for (int i = 0; i < 100; ++i) KitDrawImage(29 + (i % 10) * 34, 100 + (i / 10) * 24, block, 1);
        KitDrawImage(160, 440, block, 1);
        KitDrawImage(160, 20, block, 1);
        KitDrawImage(200, 300, block, 1);
        KitDrawText(0, 0, KitColor(255, 255, 255), "VER:0.4.0.4 Pre-Alpha");
        KitDrawFormat(0, 16, KitColor(255, 255, 255), "SPEED:%d", 12);
        benchmark::DoNotOptimize(screen.pixels[1000]);
    }
    ResetKitMode();
}
BENCHMARK(BM_Kit_ClearAndTypicalFrame)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
    SetArchiveUse(0);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
