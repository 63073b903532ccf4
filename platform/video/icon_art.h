// The game's icon as pixel art on a 32 x 32 grid. The kit shows it as the
// window icon; the media generator draws the desktop icons from it, so the
// two always match. No SDL here: the generator compiles this file too.
#pragma once
#include <array>
#include <cstdint>

namespace kit {

constexpr int kIconArtSize = 32;
using IconArtPixels = std::array<uint32_t, kIconArtSize * kIconArtSize>;

// ARGB, row after row; fully transparent outside the tile.
const IconArtPixels& IconArt();

}  // namespace kit
