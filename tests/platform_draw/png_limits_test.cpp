// What a PNG may cost: the decoder stops at the end of the image's rows, so
// compressed data that runs on after them (megabytes of zeros packed into a
// few kilobytes) is neither read nor inflated, and a picture that declares a
// size beyond any screen's need is refused before anything is allocated.
#include <png.h>
#include <zlib.h>

#include <cstring>

#include "draw_fixture.h"
#include "platform/draw/blit.h"
#include "platform/kit_draw.h"

namespace {

void AppendToVector(png_structp png, png_bytep data, png_size_t length) {
    auto* out = static_cast<std::vector<uint8_t>*>(png_get_io_ptr(png));
    out->insert(out->end(), data, data + length);
}

// An 8-bit RGB picture with a pattern in every pixel, as libpng writes it.
std::vector<uint8_t> EncodePng(uint32_t width, uint32_t height, bool interlaced) {
    std::vector<uint8_t> out;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return {};
    }
    png_set_write_fn(png, &out, AppendToVector, nullptr);
    png_set_IHDR(png, info, width, height, 8, PNG_COLOR_TYPE_RGB,
                 interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    std::vector<uint8_t> pixels(size_t(width) * height * 3);
    for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = uint8_t(i * 7 + i / 191);
    std::vector<png_bytep> rows(height);
    for (uint32_t y = 0; y < height; ++y) rows[y] = pixels.data() + size_t(y) * width * 3;
    png_write_image(png, rows.data());
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return out;
}

struct Chunk {
    std::string type;
    std::vector<uint8_t> data;
};

uint32_t BigEndian(const uint8_t* p) { return uint32_t(p[0]) << 24 | p[1] << 16 | p[2] << 8 | p[3]; }

std::vector<Chunk> SplitChunks(const std::vector<uint8_t>& png) {
    std::vector<Chunk> chunks;
    for (size_t at = 8; at + 12 <= png.size();) {
        const uint32_t length = BigEndian(&png[at]);
        chunks.push_back({std::string(png.begin() + at + 4, png.begin() + at + 8),
                          std::vector<uint8_t>(png.begin() + at + 8, png.begin() + at + 8 + length)});
        at += 12 + length;
    }
    return chunks;
}

void AppendChunk(std::vector<uint8_t>& out, const std::string& type, const uint8_t* data, size_t length) {
    const uint8_t head[8] = {uint8_t(length >> 24), uint8_t(length >> 16), uint8_t(length >> 8), uint8_t(length),
                             uint8_t(type[0]), uint8_t(type[1]), uint8_t(type[2]), uint8_t(type[3])};
    out.insert(out.end(), head, head + 8);
    out.insert(out.end(), data, data + length);
    uLong crc = crc32(0, head + 4, 4);
    crc = crc32(crc, data, uInt(length));
    const uint8_t tail[4] = {uint8_t(crc >> 24), uint8_t(crc >> 16), uint8_t(crc >> 8), uint8_t(crc)};
    out.insert(out.end(), tail, tail + 4);
}

struct Padded {
    std::vector<uint8_t> png;
    size_t rows_end = 0;   // where in the file the compressed rows end
};

// `source` again, its compressed stream running on after the rows with
// `trailing` zero bytes before it ends: in IDAT chunks of their own, or in
// the one IDAT chunk that holds the rows too.
Padded PadAfterRows(const std::vector<uint8_t>& source, size_t trailing, bool one_chunk) {
    std::vector<uint8_t> compressed;
    std::vector<Chunk> chunks = SplitChunks(source);
    for (const Chunk& chunk : chunks)
        if (chunk.type == "IDAT") compressed.insert(compressed.end(), chunk.data.begin(), chunk.data.end());
    std::vector<uint8_t> rows(1 << 20);   // room for every picture made here
    uLongf rows_size = uLongf(rows.size());
    EXPECT_EQ(uncompress(rows.data(), &rows_size, compressed.data(), uLong(compressed.size())), Z_OK);
    rows.resize(rows_size);

    z_stream stream{};
    EXPECT_EQ(deflateInit(&stream, Z_BEST_SPEED), Z_OK);   // zeros pack about 1000:1 all the same
    std::vector<uint8_t> packed;
    auto pack = [&](const uint8_t* data, size_t size, int flush) {
        stream.next_in = const_cast<uint8_t*>(data);
        stream.avail_in = uInt(size);
        uint8_t piece[1 << 16];
        do {
            stream.next_out = piece;
            stream.avail_out = sizeof piece;
            deflate(&stream, flush);
            packed.insert(packed.end(), piece, piece + (sizeof piece - stream.avail_out));
        } while (stream.avail_out == 0);
    };
    pack(rows.data(), rows.size(), Z_FULL_FLUSH);   // every row can be inflated from here
    const size_t rows_packed = packed.size();
    const std::vector<uint8_t> zeros(1 << 20, 0);
    for (size_t left = trailing; left > 0; left -= std::min(left, zeros.size()))
        pack(zeros.data(), std::min(left, zeros.size()), Z_NO_FLUSH);
    pack(nullptr, 0, Z_FINISH);
    deflateEnd(&stream);

    Padded out;
    out.png.assign(source.begin(), source.begin() + 8);
    bool idat_written = false;
    for (const Chunk& chunk : chunks) {
        if (chunk.type != "IDAT") {
            AppendChunk(out.png, chunk.type, chunk.data.data(), chunk.data.size());
            continue;
        }
        if (idat_written) continue;
        idat_written = true;
        if (one_chunk) {
            out.rows_end = out.png.size() + 8 + rows_packed;
            AppendChunk(out.png, "IDAT", packed.data(), packed.size());
        } else {
            AppendChunk(out.png, "IDAT", packed.data(), rows_packed);
            out.rows_end = out.png.size();
            for (size_t at = rows_packed; at < packed.size(); at += 8192)
                AppendChunk(out.png, "IDAT", packed.data() + at, std::min<size_t>(8192, packed.size() - at));
        }
    }
    return out;
}

TEST(PngLimits, DataAfterTheRowsIsNeitherReadNorInflated) {
    constexpr size_t kTrailing = 16 << 20;   // packs into some 16 to 70 KB
    // What the decoder may read past the rows: libpng takes compressed data
    // 1 KB at a time, plus the head of the chunk that follows.
    constexpr size_t kSlack = 1024 + 64;
    struct Case {
        const char* name;
        uint32_t width, height;
        bool interlaced, one_chunk;
    } cases[] = {
        {"64 x 64, trailing chunks", 64, 64, false, false},
        {"64 x 64, one chunk", 64, 64, false, true},
        {"64 x 64 interlaced, trailing chunks", 64, 64, true, false},
        {"61 x 3 interlaced, one chunk", 61, 3, true, true},
        {"1 x 1, trailing chunks", 1, 1, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<uint8_t> plain = EncodePng(c.width, c.height, c.interlaced);
        const std::shared_ptr<kit::ImagePixels> expected = kit::DecodePng(plain);
        ASSERT_NE(expected, nullptr);
        const Padded padded = PadAfterRows(plain, kTrailing, c.one_chunk);
        ASSERT_GT(padded.png.size(), padded.rows_end + 8 * kSlack) << "the trailing data packs too small to tell";

        size_t read = 0;
        const std::shared_ptr<kit::ImagePixels> decoded = kit::DecodePng(padded.png, &read);
        ASSERT_NE(decoded, nullptr);
        EXPECT_LE(read, padded.rows_end + kSlack) << "of " << padded.png.size() << " bytes";
        EXPECT_EQ(decoded->width, int(c.width));
        EXPECT_EQ(decoded->height, int(c.height));
        EXPECT_EQ(decoded->color, expected->color);
        EXPECT_EQ(decoded->alpha, expected->alpha);
    }
}

// Reading stops at the rows, not before: a stream cut short inside them is
// still refused, and the plain picture is read to its end.
TEST(PngLimits, RowsCutShortAreRefusedAndWholeFilesReadToTheRowsEnd) {
    const std::vector<uint8_t> plain = EncodePng(64, 64, false);
    size_t read = 0;
    ASSERT_NE(kit::DecodePng(plain, &read), nullptr);
    EXPECT_GE(read, plain.size() - 12 - 12) << "no more than the stream's end and IEND may stay unread";
    const Padded padded = PadAfterRows(plain, 0, false);
    for (size_t cut : {padded.rows_end - 200, padded.rows_end - 40}) {
        std::vector<uint8_t> truncated(padded.png.begin(), padded.png.begin() + long(cut));
        EXPECT_EQ(kit::DecodePng(truncated), nullptr) << "cut at " << cut;
    }
}

TEST_F(DrawTest, PicturesBeyondAnyScreensNeedAreRefused) {
    struct Case {
        uint32_t width, height;
        bool loads;
    } cases[] = {
        {4096, 1, true}, {1, 4096, true}, {4097, 1, false}, {1, 4097, false}, {16385, 2, false}, {100000, 1, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + " x " + std::to_string(c.height));
        const std::vector<uint8_t> png = EncodePng(c.width, c.height, false);
        ASSERT_FALSE(png.empty());
        size_t read = 0;
        const std::shared_ptr<kit::ImagePixels> decoded = kit::DecodePng(png, &read);
        EXPECT_EQ(decoded != nullptr, c.loads);
        // Refused at the header, before any image data.
        if (!c.loads) EXPECT_LE(read, 8u + 25u + 8u);
        WriteFileBytes(Path("big.png"), png);
        const int image = KitLoadImage(Path("big.png").c_str());
        EXPECT_EQ(image >= 0, c.loads);
        if (image >= 0) KitDeleteImage(image);
    }
}

}  // namespace
