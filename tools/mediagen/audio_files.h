// Audio file writers: 16-bit PCM WAV, MP3 through LAME, Ogg Vorbis through
// libvorbisenc. All at 44.1 kHz; none writes a date or anything else that
// changes from run to run.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tools/mediagen/synth.h"

namespace mediagen {

// Float samples (-1..1) to 16-bit, rounded and clamped.
std::vector<int16_t> ToPcm16(const Samples& s);

void WriteWav(const std::string& path, const Samples& mono);
void WriteMp3(const std::string& path, const Stereo& s);
// `serial` is the Ogg stream's serial number; a fixed one keeps the bytes stable.
void WriteOgg(const std::string& path, const Stereo& s, int serial, float quality);

}  // namespace mediagen
