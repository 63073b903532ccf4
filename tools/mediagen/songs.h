// The music and the jingles, written for the sequencer.
#pragma once

#include "tools/mediagen/sequencer.h"

namespace mediagen {

Song TitleSong();   // calm, loops
Song MatchSong();   // driving, loops
Song WinJingle();
Song LoseJingle();
Song DrawJingle();

}  // namespace mediagen
