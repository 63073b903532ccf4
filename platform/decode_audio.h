// Whole-file audio decoders: WAV (PCM and ADPCM), MP3 and Ogg Vorbis, from a
// file image already read into memory. Each checks every length it reads, so
// a damaged file gives false, never a read out of bounds.
#pragma once
#include <cstdint>
#include <span>
#include <vector>

namespace kit {

struct DecodedAudio {
    int rate = 0;
    int channels = 0;               // 1 or 2
    std::vector<int16_t> samples;   // interleaved
    size_t Frames() const { return channels ? samples.size() / channels : 0; }
};

bool DecodeWav(std::span<const uint8_t> file, DecodedAudio& out);
bool DecodeMp3(std::span<const uint8_t> file, DecodedAudio& out);
bool DecodeVorbis(std::span<const uint8_t> file, DecodedAudio& out);
// Picks the decoder by the file's signature (RIFF, OggS, else MP3), and
// refuses rates outside MinSoundRate .. MaxSoundRate.
constexpr int MinSoundRate = 1000;
constexpr int MaxSoundRate = 384000;
bool DecodeAudioFile(std::span<const uint8_t> file, DecodedAudio& out);

// Converts to interleaved stereo at `rate` (linear interpolation). Stereo
// already at that rate is handed over without a copy when `in` is moved in.
std::vector<int16_t> ToStereoAtRate(DecodedAudio in, int rate);

}  // namespace kit
