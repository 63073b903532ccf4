// The icon's pixel art: a dark tile with three rows of blocks in the arcade
// palette, a ball and a paddle.
#include "platform/video/icon_art.h"

#include <cstddef>

namespace kit {

namespace {

constexpr int kSize = kIconArtSize;
constexpr uint32_t kBackground = 0xFF101428;
constexpr uint32_t kBorder = 0xFF2C3460;
constexpr uint32_t kCyan = 0xFF20E0F0;
constexpr uint32_t kMagenta = 0xFFF030C0;
constexpr uint32_t kAmber = 0xFFFFB020;
constexpr uint32_t kWhite = 0xFFFFFFFF;

uint32_t Darker(uint32_t argb) {
    return (argb & 0xFF000000) | ((argb >> 1) & 0x007F7F7F);
}

void Fill(IconArtPixels& px, int x, int y, int w, int h, uint32_t argb) {
    for (int r = y; r < y + h; ++r)
        for (int c = x; c < x + w; ++c)
            if (r >= 0 && r < kSize && c >= 0 && c < kSize) px[std::size_t(r * kSize + c)] = argb;
}

IconArtPixels DrawIcon() {
    IconArtPixels px{};   // fully transparent
    // Tile with cut corners and a one-pixel border.
    Fill(px, 1, 0, 30, 32, kBorder);
    Fill(px, 0, 1, 32, 30, kBorder);
    Fill(px, 1, 1, 30, 30, kBackground);
    // Three rows of four blocks, each with a darker bottom edge.
    const uint32_t rows[3] = {kMagenta, kAmber, kCyan};
    for (int r = 0; r < 3; ++r) {
        for (int c = 0; c < 4; ++c) {
            if (r == 2 && c == 1) continue;   // one block already broken
            int x = 3 + c * 7, y = 4 + r * 5;
            Fill(px, x, y, 6, 4, rows[r]);
            Fill(px, x, y + 3, 6, 1, Darker(rows[r]));
        }
    }
    // The ball, a small rounded square.
    Fill(px, 13, 20, 4, 4, kWhite);
    px[20 * kSize + 13] = px[20 * kSize + 16] = px[23 * kSize + 13] = px[23 * kSize + 16] = kBackground;
    // The paddle.
    Fill(px, 8, 27, 16, 3, kCyan);
    Fill(px, 8, 29, 16, 1, Darker(kCyan));
    return px;
}

}  // namespace

const IconArtPixels& IconArt() {
    static const IconArtPixels art = DrawIcon();
    return art;
}

}  // namespace kit
