// The least any blitter must do to draw a case: read what it reads and write
// what it writes, at the same places, with no per-pixel arithmetic beyond the
// cheapest blend there is. Timed beside the kit as the case's limit.
#pragma once
#include <cstdint>
#include <utility>
#include <vector>

#include "pictures.h"

namespace bench {

// A stretch of one row of the picture that a draw writes: copied when its
// pixels are opaque and drawn at level 255, else blended with the screen.
struct WrittenRun {
    uint32_t screen;    // first pixel on a 640-wide screen
    uint32_t picture;   // first pixel in the picture
    uint32_t length;
    bool blend;
};

// The runs of drawing `p` at each top-left corner in `at` (wholly on screen)
// with transparency on at blend level `level`; runs that follow one another
// on the screen and in the picture are joined.
std::vector<WrittenRun> WrittenRuns(const Picture& p, const std::vector<std::pair<int, int>>& at, int level);

// Copies the copied runs from `picture` to `screen` and writes the rounded
// average of picture and screen on the blended ones: the same bytes read and
// written as the blit, with the cheapest arithmetic.
void LimitPass(uint16_t* screen, const uint16_t* picture, const std::vector<WrittenRun>& runs);

}  // namespace bench
