/*
 * Computes test pictures as RGBA bytes and hands the same picture to both the kit and SDL. Each
 * Make function derives its pixels from their coordinates, so every run of the program draws
 * identical data. LoadKitImage passes a picture to the kit through a temporary PNG, while
 * SdlSources converts it into a set of ready SDL surfaces. In keyed pictures black means clear: it
 * has alpha 0 here, is plain black in the RGB PNG, and becomes the colour key in SDL.
 */
#include "pictures.h"

#include <png.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>

#include "platform/kit_draw.h"

namespace bench {

namespace {

Picture Blank(Picture::Kind kind, int w, int h) { return {kind, w, h, std::vector<uint8_t>(size_t(w) * h * 4)}; }

uint8_t* At(Picture& p, int x, int y) { return &p.rgba[(size_t(y) * p.width + x) * 4]; }

void SetColor(uint8_t* px, int r, int g, int b) {
    px[0] = uint8_t(r);
    px[1] = uint8_t(g);
    px[2] = uint8_t(b);
    // Pure black becomes clear, as a keyed picture needs; pictures with their own alpha overwrite
    // this byte afterwards.
    px[3] = (r | g | b) == 0 ? 0 : 255;
}

}  // namespace

Picture MakeTitlePicture() {
    Picture p = Blank(Picture::AlphaChannel, 640, 480);
    for (int y = 0; y < p.height; ++y)
        for (int x = 0; x < p.width; ++x) {
            uint8_t* px = At(p, x, y);
            SetColor(px, x * 255 / p.width, y * 255 / p.height, (x ^ y) & 0xFF);
            // Bands 0 and 1 are opaque, 2 is soft with alpha 64 to 191, and 3 is clear. Outside
            // the clear band every 80 columns start with a ramp of alpha 0, 42, 84 up to 210.
            int band = (y / 40) % 4;   // opaque bands, clear bands, soft bands
            int edge = x % 80;
            if (band == 3) px[3] = 0;
            else if (edge < 6) px[3] = uint8_t(edge * 42);
            else px[3] = band == 2 ? uint8_t(64 + (x % 128)) : 255;
        }
    return p;
}

// Each channel runs from 8 to at most 247, so no pixel is black and SetColor leaves them all
// opaque.
Picture MakeOpaquePicture() {
    Picture p = Blank(Picture::Opaque, 640, 480);
    for (int y = 0; y < p.height; ++y)
        for (int x = 0; x < p.width; ++x) SetColor(At(p, x, y), 8 + x * 240 / p.width, 8 + y * 240 / p.height, 8 + ((x * y) & 0xEF));
    return p;
}

Picture MakeKeyedPicture() {
    Picture p = Blank(Picture::Keyed, 640, 480);
    for (int y = 0; y < p.height; ++y)
        for (int x = 0; x < p.width; ++x) {
            // Panels of 56 x 40 pixels with 8-pixel black gaps, and a black
            // disc in every third panel: runs of many lengths.
            int px = x % 64, py = y % 48, dx = px - 28, dy = py - 20;
            // The disc sits at the panel's middle, (28, 20), with a radius of about 14 pixels.
            // Panel colours never fall below 32, so only the holes are black.
            bool hole = px >= 56 || py >= 40 || ((x / 64 + y / 48) % 3 == 0 && dx * dx + dy * dy < 200);
            if (hole) SetColor(At(p, x, y), 0, 0, 0);
            else SetColor(At(p, x, y), 32 + px * 3, 32 + py * 4, 200 - (x / 64) * 10);
        }
    return p;
}

Picture MakeSprite() {
    Picture p = Blank(Picture::AlphaChannel, 24, 24);
    for (int y = 0; y < p.height; ++y)
        for (int x = 0; x < p.width; ++x) {
            uint8_t* px = At(p, x, y);
            bool ring = (x - 12) * (x - 12) + (y - 12) * (y - 12) < 110;
            SetColor(px, 255, 255, 255);
            // Outside the disc every fifth diagonal is half clear and the rest fully clear, so one
            // small sprite has copied, blended and skipped pixels.
            px[3] = ring ? 255 : ((x + y) % 5 == 0 ? 128 : 0);
        }
    return p;
}

Picture MakeBlock() {
    Picture p = Blank(Picture::Keyed, 24, 24);
    for (int y = 0; y < p.height; ++y)
        for (int x = 0; x < p.width; ++x) {
            // cx and cy count how far a pixel lies into a corner zone, and are 0 between 4 and 19.
            // Pixel (0, 0) gives 16 + 16 = 32 and is cut off; (0, 4) gives 16 and stays.
            int cx = x < 4 ? 4 - x : x > 19 ? x - 19 : 0, cy = y < 4 ? 4 - y : y > 19 ? y - 19 : 0;
            if (cx * cx + cy * cy > 16) SetColor(At(p, x, y), 0, 0, 0);
            else SetColor(At(p, x, y), 60 + x * 8, 200 - y * 6, 90);
        }
    return p;
}

long long DrawnPixels(const Picture& p) {
    long long n = 0;
    // Starts at the first alpha byte; a partly clear pixel counts as a whole one, since it is
    // written too.
    for (size_t i = 3; i < p.rgba.size(); i += 4) n += p.rgba[i] != 0;
    return n;
}

// Returns -1 if the PNG cannot be written, otherwise whatever KitLoadImage gives. The process id
// and the serial number keep file names apart.
int LoadKitImage(const Picture& p) {
    static int serial = 0;
    std::string path = "/tmp/tessel-draw-bench-" + std::to_string(getpid()) + "-" + std::to_string(serial++) + ".png";
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = png_uint_32(p.width);
    image.height = png_uint_32(p.height);
    std::vector<uint8_t> bytes = p.rgba;
    if (p.kind == Picture::AlphaChannel) {
        image.format = PNG_FORMAT_RGBA;
    } else {
        image.format = PNG_FORMAT_RGB;
        // Packs three bytes a pixel at the front of the copy, reading from the untouched original;
        // the bytes left at the end are not used.
        for (size_t i = 0; i * 4 < p.rgba.size(); ++i) std::memcpy(&bytes[i * 3], &p.rgba[i * 4], 3);
    }
    if (!png_image_write_to_file(&image, path.c_str(), 0, bytes.data(), 0, nullptr)) return -1;
    int handle = KitLoadImage(path.c_str());
    std::remove(path.c_str());
    return handle;
}

// The returned surfaces stay allocated and belong to the caller. A keyed picture yields ten: five
// ways, each with and without RLE.
std::vector<SdlSource> SdlSources(const Picture& p, int level) {
    // What an image loader hands over: 8-bit RGBA in memory order.
    SDL_Surface* loaded = SDL_CreateRGBSurfaceWithFormat(0, p.width, p.height, 32, SDL_PIXELFORMAT_RGBA32);
    // Copied row by row because SDL may pad a surface's rows beyond width * 4 bytes.
    for (int y = 0; y < p.height; ++y)
        std::memcpy(static_cast<uint8_t*>(loaded->pixels) + size_t(y) * loaded->pitch, &p.rgba[size_t(y) * p.width * 4],
                    size_t(p.width) * 4);

    enum Transparency { None, Alpha, Key };
    struct Way { SDL_PixelFormatEnum format; const char* format_name; Transparency transparency; };
    std::vector<Way> ways;
    for (auto [format, name] : {std::pair{SDL_PIXELFORMAT_ARGB8888, "ARGB8888"}, {SDL_PIXELFORMAT_ABGR8888, "ABGR8888"}}) {
        if (p.kind == Picture::Opaque) ways.push_back({format, name, None});
        else ways.push_back({format, name, Alpha});
        if (p.kind == Picture::Keyed) ways.push_back({format, name, Key});
    }
    if (p.kind == Picture::Opaque) ways.push_back({SDL_PIXELFORMAT_RGB565, "RGB565", None});
    if (p.kind == Picture::Keyed) ways.push_back({SDL_PIXELFORMAT_RGB565, "RGB565", Key});

    std::vector<SdlSource> sources;
    for (const Way& way : ways) {
        for (bool rle : {false, true}) {
            if (way.transparency == None && level == 255 && rle) continue;   // a plain copy has nothing to encode
            SDL_Surface* s = SDL_ConvertSurfaceFormat(loaded, way.format, 0);
            std::string name = way.format_name;
            if (way.transparency == Key) {
                // The key is opaque black; the alpha channel (if any) stays opaque.
                SDL_SetSurfaceBlendMode(s, SDL_BLENDMODE_NONE);
                if (SDL_ISPIXELFORMAT_ALPHA(way.format)) {
                    // RGB888 has no alpha, so going through it and back turns the clear black
                    // pixels into opaque black, matching the key set below.
                    SDL_Surface* opaque = SDL_ConvertSurfaceFormat(s, SDL_PIXELFORMAT_RGB888, 0);
                    SDL_FreeSurface(s);
                    SDL_SetSurfaceBlendMode(opaque, SDL_BLENDMODE_NONE);
                    s = SDL_ConvertSurfaceFormat(opaque, way.format, 0);
                    SDL_FreeSurface(opaque);
                }
                SDL_SetColorKey(s, SDL_TRUE, SDL_MapRGBA(s->format, 0, 0, 0, 255));
                name += "-key";
            } else if (way.transparency == Alpha) {
                name += "-alpha";
            }
            // Opaque and keyed sources need blend mode too once the level is below 255, as the
            // alpha modulation has no effect without it.
            SDL_SetSurfaceBlendMode(s, way.transparency == Alpha || level < 255 ? SDL_BLENDMODE_BLEND : SDL_BLENDMODE_NONE);
            if (level < 255) SDL_SetSurfaceAlphaMod(s, uint8_t(level));
            if (rle) {
                SDL_SetSurfaceRLE(s, 1);
                name += "-rle";
            }
            sources.push_back({name, s});
        }
    }
    // Each converted surface holds its own pixels, so the loaded one can go.
    SDL_FreeSurface(loaded);
    return sources;
}

}  // namespace bench
