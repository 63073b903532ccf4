// The back buffer as an 8-bit RGB PNG (the headless drive's frame dumps).
// RGB565 channels are widened by repeating their high bits, so white stays
// 255 and black 0.
#include <png.h>

#include <csetjmp>
#include <cstdio>
#include <vector>

#include "platform/kit_headless.h"
#include "platform/kit_internal.h"

namespace {

// libpng reports an error by jumping back to the setjmp. The row and pixel vectors belong to the
// caller, so the jump skips no destructor.
bool WriteRows(png_structp png, png_infop info, FILE* file, int width, int height, std::vector<png_bytep>& rows) {
    if (setjmp(png_jmpbuf(png))) return false;
    png_init_io(png, file);
    png_set_IHDR(png, info, png_uint_32(width), png_uint_32(height), 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_set_compression_level(png, 3);
    png_write_info(png, info);
    png_write_image(png, rows.data());
    png_write_end(png, nullptr);
    return true;
}

}  // namespace

// Converts the whole picture before opening the file, and returns 0 only if writing and closing
// both succeeded.
int KitWriteBackBufferPng(const char* path) {
    if (!path) return -1;
    const kit::Surface565& screen = kit::BackBuffer();
    std::vector<uint8_t> rgb(size_t(screen.width) * screen.height * 3);
    std::vector<png_bytep> rows(size_t(screen.height));
    for (int y = 0; y < screen.height; ++y) {
        // pitch counts pixels, not bytes, and may differ from the width; the RGB rows are packed
        // with no gap.
        const uint16_t* src = screen.pixels + size_t(y) * size_t(screen.pitch);
        uint8_t* dst = rgb.data() + size_t(y) * screen.width * 3;
        rows[size_t(y)] = dst;
        for (int x = 0; x < screen.width; ++x) {
            unsigned p = src[x], r5 = p >> 11, g6 = (p >> 5) & 0x3F, b5 = p & 0x1F;
            // A 5-bit 16 becomes 128 | 4 = 132 and 31 becomes 248 | 7 = 255; a 6-bit 32 becomes
            // 128 | 2 = 130.
            dst[x * 3 + 0] = uint8_t(r5 << 3 | r5 >> 2);
            dst[x * 3 + 1] = uint8_t(g6 << 2 | g6 >> 4);
            dst[x * 3 + 2] = uint8_t(b5 << 3 | b5 >> 2);
        }
    }
    FILE* file = std::fopen(path, "wb");
    if (!file) return -1;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    bool ok = png && info && WriteRows(png, info, file, screen.width, screen.height, rows);
    png_destroy_write_struct(&png, &info);
    // fclose comes first in the expression so that it runs even after a failure. It can fail
    // itself, when the last buffered bytes cannot be written.
    ok = std::fclose(file) == 0 && ok;
    // Leaves no partial picture behind.
    if (!ok) std::remove(path);
    return ok ? 0 : -1;
}
