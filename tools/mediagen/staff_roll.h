// The staff-roll movie: credits scrolling over a slow starfield and tiles,
// with the title music, encoded as WMV video and WMA audio in ASF.
#pragma once

#include <string>

#include "tools/mediagen/raster.h"
#include "tools/mediagen/synth.h"

namespace mediagen {

constexpr int kMovieWidth = 640, kMovieHeight = 480, kMovieFps = 25;
constexpr double kMovieSeconds = 40.0;

int StaffRollFrameCount();
// One picture of the movie, 0 <= index < StaffRollFrameCount().
Image StaffRollFrame(int index);

// Renders every frame and encodes it with `music` (looped if shorter,
// faded out at the end).
void WriteStaffRoll(const std::string& path, const Stereo& music);

}  // namespace mediagen
