// Screenshots: a rectangle of the back buffer as an uncompressed 24-bit BMP,
// rows bottom-up, each padded to a multiple of 4 bytes.
#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "archive/plain_file_ops.h"
#include "platform/kit_internal.h"
#include "platform/kit_system.h"

namespace {

void Put16(std::vector<uint8_t>& out, size_t at, uint32_t v) {
    out[at] = uint8_t(v);
    out[at + 1] = uint8_t(v >> 8);
}
void Put32(std::vector<uint8_t>& out, size_t at, uint32_t v) {
    Put16(out, at, v & 0xFFFF);
    Put16(out, at + 2, v >> 16);
}

}  // namespace

int KitSaveScreenshot(const char* path, int x1, int y1, int x2, int y2) {
    if (!path) return -1;
    const kit::Surface565& screen = kit::BackBuffer();
    x1 = std::clamp(x1, 0, screen.width);
    x2 = std::clamp(x2, 0, screen.width);
    y1 = std::clamp(y1, 0, screen.height);
    y2 = std::clamp(y2, 0, screen.height);
    if (x1 >= x2 || y1 >= y2) return -1;
    const uint32_t width = uint32_t(x2 - x1), height = uint32_t(y2 - y1);
    const uint32_t row_bytes = (width * 3 + 3) & ~3u;
    const uint32_t header = 14 + 40;
    std::vector<uint8_t> file(header + size_t(row_bytes) * height, 0);
    file[0] = 'B';
    file[1] = 'M';
    Put32(file, 2, uint32_t(file.size()));
    Put32(file, 10, header);
    Put32(file, 14, 40);                  // info header size
    Put32(file, 18, width);
    Put32(file, 22, height);              // positive: rows stored bottom-up
    Put16(file, 26, 1);                   // planes
    Put16(file, 28, 24);                  // bits per pixel
    Put32(file, 30, 0);                   // no compression
    Put32(file, 34, row_bytes * height);
    Put32(file, 38, 2835);                // 72 dots per inch
    Put32(file, 42, 2835);
    for (uint32_t r = 0; r < height; ++r) {
        const uint16_t* src = screen.pixels + size_t(y2 - 1 - int(r)) * size_t(screen.pitch) + size_t(x1);
        uint8_t* dst = file.data() + header + size_t(r) * row_bytes;
        for (uint32_t c = 0; c < width; ++c) {
            unsigned p = src[c], r5 = p >> 11, g6 = (p >> 5) & 0x3F, b5 = p & 0x1F;
            dst[c * 3 + 0] = uint8_t(b5 << 3 | b5 >> 2);
            dst[c * 3 + 1] = uint8_t(g6 << 2 | g6 >> 4);
            dst[c * 3 + 2] = uint8_t(r5 << 3 | r5 >> 2);
        }
    }
    // The game names files with backslashes between folders, as every path
    // it hands to the kit; the file system here separates them with a slash.
    std::string native(path);
    std::replace(native.begin(), native.end(), '\\', '/');
    path = native.c_str();
    // A missing folder simply fails here (no folder is created), and so
    // does a name that is no regular file: a FIFO, a device.
    FILE* out = OpenRegularForWriting(path);
    if (!out) return -1;
    bool ok = std::fwrite(file.data(), 1, file.size(), out) == file.size();
    ok = std::fclose(out) == 0 && ok;
    if (!ok) {
        std::remove(path);   // leave no truncated picture behind
        return -1;
    }
    return 0;
}
