/*
 * Gives the drawing tests their input files and a view of the result. SetUp makes a temporary
 * directory and returns the back buffer, blend mode and tint to a plain start, since these belong
 * to the kit and not to the fixture object; TearDown removes the directory. In between, a test
 * writes a PNG, loads it through the kit, draws, and compares pixels through BackPixel.
 */
#include "draw_fixture.h"

#include <png.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "archive/file_ops.h"
#include "platform/kit_draw.h"
#include "platform/kit_internal.h"

// Expects width * height pixels in row order; without alpha, each pixel's a is dropped and the
// rows hold three bytes per pixel.
void WritePng(const std::string& path, int width, int height, const std::vector<Rgba>& pixels, bool with_alpha) {
    FILE* file = std::fopen(path.c_str(), "wb");
    ASSERT_NE(file, nullptr) << path;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    png_init_io(png, file);
    png_set_IHDR(png, info, width, height, 8, with_alpha ? PNG_COLOR_TYPE_RGBA : PNG_COLOR_TYPE_RGB,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    int channels = with_alpha ? 4 : 3;
    std::vector<uint8_t> row(size_t(width) * channels);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const Rgba& p = pixels[size_t(y) * width + x];
            uint8_t values[4] = {p.r, p.g, p.b, p.a};
            for (int c = 0; c < channels; ++c) row[size_t(x) * channels + c] = values[c];
        }
        png_write_row(png, row.data());
    }
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    std::fclose(file);
}

bool ReadRgbPng(const std::string& path, int& width, int& height, std::vector<uint8_t>& rgb) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path.c_str())) return false;
    // Set after the header is read, which fills in the file's own format, and before
    // PNG_IMAGE_SIZE, which depends on it.
    image.format = PNG_FORMAT_RGB;
    rgb.resize(PNG_IMAGE_SIZE(image));
    if (!png_image_finish_read(&image, nullptr, rgb.data(), 0, nullptr)) return false;
    width = int(image.width);
    height = int(image.height);
    return true;
}

std::vector<uint8_t> ReadFileBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

void WriteFileBytes(const std::string& path, const std::vector<uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

// Channels are not masked, so g6 above 63 would spill into red. (31, 32, 8) gives 63488 + 1024 + 8
// = 0xFC08.
uint16_t Rgb565(unsigned r5, unsigned g6, unsigned b5) { return uint16_t(r5 << 11 | g6 << 5 | b5); }

// Returns a reference, so tests can also set the pixel. Rows are pitch apart, not width; x and y
// must lie inside the surface.
uint16_t& BackPixel(int x, int y) {
    kit::Surface565& s = kit::BackBuffer();
    return s.pixels[size_t(y) * s.pitch + x];
}

void FillBackBuffer(uint16_t value) {
    kit::Surface565& s = kit::BackBuffer();
    for (int y = 0; y < s.height; ++y)
        for (int x = 0; x < s.width; ++x) s.pixels[size_t(y) * s.pitch + x] = value;
}

void DrawTest::SetUp() {
    // A writable array, because mkdtemp replaces the X's in place.
    char pattern[] = "/tmp/tessel-draw-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir_ = pattern;
    SetArchiveUse(0);   // loose files through the plain set
    FillBackBuffer(0);
    KitSetBlendMode(KitBlendNone, 0);
    KitSetDrawBright(255, 255, 255);
}

void DrawTest::TearDown() {
    std::error_code ignored;
    std::filesystem::remove_all(dir_, ignored);
}

int DrawTest::SolidImage(int w, int h, Rgba color, bool with_alpha) {
    // The counter gives each image its own file name, even when one test makes several.
    static int serial = 0;
    std::string path = Path("solid" + std::to_string(serial++) + ".png");
    WritePng(path, w, h, std::vector<Rgba>(size_t(w) * h, color), with_alpha);
    return KitLoadImage(path.c_str());
}
