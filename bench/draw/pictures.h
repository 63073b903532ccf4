// The pictures the drawing benchmarks draw, made in memory, and their forms
// for the kit (a handle loaded from a PNG file) and for SDL (surfaces
// converted once, as a port using SDL would at load time).
#pragma once
#include <SDL.h>

#include <cstdint>
#include <string>
#include <vector>

namespace bench {

struct Picture {
    enum Kind { AlphaChannel, Keyed, Opaque } kind;   // Keyed: black is transparent, no alpha channel
    int width, height;
    std::vector<uint8_t> rgba;   // alpha 0 on black in a keyed picture, else 255 there
};

// 640 x 480 title-like picture: opaque shapes with soft edges on a clear ground.
Picture MakeTitlePicture();
// 640 x 480 picture without alpha channel and without black: a backdrop.
Picture MakeOpaquePicture();
// 640 x 480 picture without alpha channel, black (transparent) holes between panels.
Picture MakeKeyedPicture();
// 24 x 24 ring with partly transparent dots around it (alpha channel).
Picture MakeSprite();
// 24 x 24 block with black (transparent) rounded corners.
Picture MakeBlock();

// Pixels of the picture that a transparent draw writes.
long long DrawnPixels(const Picture& p);

// Loads the picture into the kit through a PNG file (RGB when it has no alpha
// channel, so the kit keys black); the handle, or -1.
int LoadKitImage(const Picture& p);

// One way a port could hand the picture to SDL_BlitSurface.
struct SdlSource {
    std::string name;      // format and transparency, e.g. "ARGB8888-alpha-rle"
    SDL_Surface* surface;  // owned for the life of the program
};

// Every source format that draws the same pixels: ARGB8888 and ABGR8888 with
// the alpha channel (or black keyed, or black as alpha 0), RGB565 when the
// picture has no alpha channel; each with and without SDL's run-length
// acceleration. `level` below 255 sets the surface's alpha modulation.
std::vector<SdlSource> SdlSources(const Picture& p, int level);

}  // namespace bench
