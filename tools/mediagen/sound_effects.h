// The sound effects: each a short synthesised mono sound, finished (no DC,
// faded ends, peak below full scale).
#pragma once

#include <string>
#include <vector>

#include "tools/mediagen/synth.h"

namespace mediagen {

struct NamedSound {
  std::string name;  // file name in media/se, without extension
  Samples samples;
};

// Every effect saved as WAV, in a fixed order.
std::vector<NamedSound> MakeSoundEffects();

// Mono mix of a rendered jingle, finished like the effects.
Samples JingleToMono(const Stereo& s);

}  // namespace mediagen
