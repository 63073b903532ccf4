// PNG decoding with libpng from bytes in memory, converted at once to the
// blitter's RGB565 + alpha form.
#include <png.h>

#include <csetjmp>
#include <cstring>

#include "platform/draw/blit.h"

namespace kit {

namespace {

// Pictures larger than this are refused rather than decoded into memory: no
// picture of a 640 x 480 game needs more, and 4096 x 4096 already takes
// 64 MB while it is decoded.
constexpr png_uint_32 kMaxSide = 4096;

// Compressed image data that libpng takes at a time. After the last row it
// inflates what it has taken and not used, so this bounds the work spent on
// data that follows the rows (the default, 8 KB, could expand to 8 MB).
constexpr size_t kCompressedReadSize = 1024;

struct MemoryReader {
    const uint8_t* data;
    size_t size;
    size_t position;
    // Set once the rows are read: libpng then asks for data only to look for
    // the end of the compressed stream, however much precedes it.
    bool reading_rows = false;
    bool interlaced = false;
    png_uint_32 height = 0;
    bool stopped_after_rows = false;
};

bool RowsComplete(png_structp png, const MemoryReader& reader) {
    // An interlaced image is complete after its seventh pass.
    return reader.interlaced ? png_get_current_pass_number(png) >= 7
                             : png_get_current_row_number(png) >= reader.height;
}

void ReadFromMemory(png_structp png, png_bytep out, png_size_t length) {
    auto* reader = static_cast<MemoryReader*>(png_get_io_ptr(png));
    // Every row is in: whatever follows (a compressed stream that runs on,
    // perhaps to many megabytes of nothing) is not read. Leaving by libpng's
    // error path ends the decode; the caller keeps the rows.
    if (reader->reading_rows && RowsComplete(png, *reader)) {
        reader->stopped_after_rows = true;
        png_error(png, "rows complete");
    }
    if (length > reader->size - reader->position) png_error(png, "truncated PNG");
    std::memcpy(out, reader->data + reader->position, length);
    reader->position += length;
}

void IgnoreWarning(png_structp, png_const_charp) {}
// A broken file is an ordinary failed load: no message, just back to setjmp.
[[noreturn]] void QuietError(png_structp png, png_const_charp) { png_longjmp(png, 1); }

struct DecodeState {
    std::vector<uint8_t> rgba;
    std::vector<png_bytep> rows;
    png_uint_32 width = 0, height = 0;
    bool has_alpha = false;
};

// Kept apart from any C++ object with a destructor, since libpng leaves it
// by longjmp on error.
bool DecodeWithLibpng(png_structp png, png_infop info, DecodeState& state) {
    auto* reader = static_cast<MemoryReader*>(png_get_io_ptr(png));
    if (setjmp(png_jmpbuf(png))) return reader->stopped_after_rows;
    png_set_user_limits(png, kMaxSide, kMaxSide);
    png_set_compression_buffer_size(png, kCompressedReadSize);
    png_read_info(png, info);
    int color_type = png_get_color_type(png, info);
    state.has_alpha = (color_type & PNG_COLOR_MASK_ALPHA) != 0 || png_get_valid(png, info, PNG_INFO_tRNS);
    png_set_expand(png);           // palette, low bit depths, tRNS -> 8-bit RGB(A)
    png_set_strip_16(png);
    png_set_gray_to_rgb(png);
    if (!state.has_alpha) png_set_filler(png, 0xFF, PNG_FILLER_AFTER);
    png_set_interlace_handling(png);
    png_read_update_info(png, info);
    state.width = png_get_image_width(png, info);
    state.height = png_get_image_height(png, info);
    if (png_get_rowbytes(png, info) != size_t(state.width) * 4) png_error(png, "unexpected row size");
    state.rgba.resize(size_t(state.width) * state.height * 4);
    state.rows.resize(state.height);
    for (png_uint_32 r = 0; r < state.height; ++r) state.rows[r] = state.rgba.data() + size_t(r) * state.width * 4;
    reader->interlaced = png_get_interlace_type(png, info) != PNG_INTERLACE_NONE;
    reader->height = state.height;
    reader->reading_rows = true;
    png_read_image(png, state.rows.data());
    return true;
}

}  // namespace

std::shared_ptr<ImagePixels> DecodePng(const std::vector<uint8_t>& bytes, size_t* bytes_read) {
    if (bytes_read) *bytes_read = 0;
    if (bytes.size() < 8 || png_sig_cmp(bytes.data(), 0, 8) != 0) return nullptr;
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, QuietError, IgnoreWarning);
    if (!png) return nullptr;
    png_infop info = png_create_info_struct(png);
    if (!info) {
        png_destroy_read_struct(&png, nullptr, nullptr);
        return nullptr;
    }
    MemoryReader reader{bytes.data(), bytes.size(), 0};
    png_set_read_fn(png, &reader, ReadFromMemory);
    DecodeState state;
    bool ok = DecodeWithLibpng(png, info, state);
    png_destroy_read_struct(&png, &info, nullptr);
    if (bytes_read) *bytes_read = reader.position;
    if (!ok || state.width == 0 || state.height == 0) return nullptr;

    auto pixels = std::make_shared<ImagePixels>();
    pixels->width = int(state.width);
    pixels->height = int(state.height);
    pixels->has_alpha_channel = state.has_alpha;
    size_t count = size_t(state.width) * state.height;
    pixels->color.resize(count);
    pixels->alpha.resize(count);
    for (size_t i = 0; i < count; ++i) {
        const uint8_t* p = &state.rgba[i * 4];
        pixels->color[i] = To565(p[0], p[1], p[2]);
        if (state.has_alpha) pixels->alpha[i] = p[3];
        else pixels->alpha[i] = (p[0] | p[1] | p[2]) == 0 ? 0 : 255;   // black is transparent
    }
    return pixels;
}

}  // namespace kit
