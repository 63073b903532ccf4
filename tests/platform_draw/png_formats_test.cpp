// PNG colour types and depths: each decodes to the same RGB565 and alpha,
// and pictures without an alpha channel key out black (but a palette or
// grey picture with a transparency chunk uses that instead).
#include <png.h>

#include "draw_fixture.h"
#include "platform/kit_draw.h"

namespace {

struct Format {
    const char* name;
    int color_type;
    int bit_depth;
    bool interlaced;
    bool trns;   // palette: entry 0 fully transparent, entry 1 half; grey: white
};

// Writes a 4 x 1 picture: black, mid grey (or palette red), white, white.
void WriteFormat(const std::string& path, const Format& f) {
    FILE* file = std::fopen(path.c_str(), "wb");
    ASSERT_NE(file, nullptr);
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    png_init_io(png, file);
    png_set_IHDR(png, info, 4, 1, f.bit_depth, f.color_type,
                 f.interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    std::vector<uint8_t> row;
    auto sample = [&](unsigned v8) {   // one sample at the bit depth
        if (f.bit_depth == 16) { row.push_back(uint8_t(v8)); row.push_back(uint8_t(v8)); }
        else row.push_back(uint8_t(v8));
    };
    const unsigned grey[4] = {0, 128, 255, 255};
    if (f.color_type == PNG_COLOR_TYPE_PALETTE) {
        png_color palette[3] = {{0, 0, 0}, {255, 0, 0}, {255, 255, 255}};
        png_set_PLTE(png, info, palette, 3);
        if (f.trns) {
            png_byte alpha[2] = {0, 128};
            png_set_tRNS(png, info, alpha, 2, nullptr);
        }
        row = {0, 1, 2, 2};
    } else {
        if (f.trns) {
            png_color_16 key{};
            key.gray = uint16_t(f.bit_depth == 16 ? 0xFFFF : 0xFF);
            png_set_tRNS(png, info, nullptr, 0, &key);   // white is transparent
        }
        for (unsigned v : grey) {
            int samples = (f.color_type & PNG_COLOR_MASK_COLOR) ? 3 : 1;
            for (int s = 0; s < samples; ++s) sample(v);
            if (f.color_type & PNG_COLOR_MASK_ALPHA) sample(v == 128 ? 128 : 255);
        }
    }
    png_write_info(png, info);
    int passes = png_set_interlace_handling(png);
    for (int p = 0; p < passes; ++p) png_write_row(png, row.data());
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    std::fclose(file);
}

TEST_F(DrawTest, EveryPngLayoutDecodesAlike) {
    const uint16_t kBg = Rgb565(0, 63, 0);
    const uint16_t kGrey = Rgb565(16, 32, 16), kWhite = 0xFFFF, kRed = Rgb565(31, 0, 0);
    // Grey 128 at alpha 128 over green: r (16*128 + 127)/255 = 8,
    // g (32*128 + 63*127 + 127)/255 = 12224/255 = 47, b 8.
    const uint16_t kHalfGrey = Rgb565(8, 47, 8);
    // Red at alpha 128 over green: r 16, g 31.
    const uint16_t kHalfRed = Rgb565(16, 31, 0);
    struct Case { Format format; uint16_t expected[4]; };
    const Case cases[] = {
        {{"grey 8", PNG_COLOR_TYPE_GRAY, 8, false, false}, {kBg, kGrey, kWhite, kWhite}},
        {{"grey 16 interlaced", PNG_COLOR_TYPE_GRAY, 16, true, false}, {kBg, kGrey, kWhite, kWhite}},
        {{"grey with alpha", PNG_COLOR_TYPE_GRAY_ALPHA, 8, false, false}, {0, kHalfGrey, kWhite, kWhite}},
        {{"rgb 8", PNG_COLOR_TYPE_RGB, 8, false, false}, {kBg, kGrey, kWhite, kWhite}},
        {{"rgb 16", PNG_COLOR_TYPE_RGB, 16, false, false}, {kBg, kGrey, kWhite, kWhite}},
        {{"rgba 8 interlaced", PNG_COLOR_TYPE_RGBA, 8, true, false}, {0, kHalfGrey, kWhite, kWhite}},
        {{"rgba 16", PNG_COLOR_TYPE_RGBA, 16, false, false}, {0, kHalfGrey, kWhite, kWhite}},
        {{"palette", PNG_COLOR_TYPE_PALETTE, 8, false, false}, {kBg, kRed, kWhite, kWhite}},
        {{"palette with tRNS", PNG_COLOR_TYPE_PALETTE, 8, false, true}, {kBg, kHalfRed, kWhite, kWhite}},
        // The transparency chunk replaces the black key: black is drawn.
        {{"grey with tRNS", PNG_COLOR_TYPE_GRAY, 8, false, true}, {0, kGrey, kBg, kBg}},
    };
    for (const Case& c : cases) {
        std::string path = Path("format.png");
        WriteFormat(path, c.format);
        int image = KitLoadImage(path.c_str());
        ASSERT_GE(image, 0) << c.format.name;
        FillBackBuffer(kBg);
        KitDrawImage(0, 0, image, 1);
        for (int x = 0; x < 4; ++x) EXPECT_EQ(BackPixel(x, 0), c.expected[x]) << c.format.name << " pixel " << x;
        KitDeleteImage(image);
    }
}

}  // namespace
