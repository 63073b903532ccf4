// The one palette every picture and the staff roll draw from: a night-blue
// backdrop, steel for the frame, red for the player, blue for the opponent,
// gold for highlights.
#pragma once

#include "tools/mediagen/raster.h"

namespace mediagen::palette {

constexpr Rgba kInk = Opaque(10, 10, 24);          // outlines
constexpr Rgba kNight = Opaque(14, 16, 38);        // deepest backdrop
constexpr Rgba kPanel = Opaque(24, 28, 62);        // score panel
constexpr Rgba kPanelLight = Opaque(52, 60, 116);  // panel edges
constexpr Rgba kSlot = Opaque(6, 7, 16);           // recess behind the digits
constexpr Rgba kSteel = Opaque(128, 140, 178);     // field frame
constexpr Rgba kGold = Opaque(255, 202, 64);
constexpr Rgba kCream = Opaque(255, 244, 214);
constexpr Rgba kPlayerRed = Opaque(232, 58, 52);
constexpr Rgba kOpponentBlue = Opaque(56, 118, 255);
constexpr Rgba kSettingsGreen = Opaque(72, 214, 96);
constexpr Rgba kWhite = Opaque(255, 255, 255);

}  // namespace mediagen::palette
