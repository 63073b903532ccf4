// Whole-file audio decoders: WAV, MP3 and Ogg Vorbis, from a
// file image already read into memory. Each checks every length it reads, so
// a damaged file gives false, never a read out of bounds.
#pragma once
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace kit {

struct DecodedAudio {
    int rate = 0;
    int channels = 0;               // 1 or 2 (up to 8 from DecodeWavChannels)
    std::vector<int16_t> samples;   // interleaved
    uint32_t speakers = 0;          // WAV speaker bits of the channels, 0 when the file names none
    std::string error;              // why a decode failed, for the kit's error log
    size_t Frames() const { return channels ? samples.size() / channels : 0; }
};

// Every channel of a WAV file (PCM of 1 to 32 bits, IEEE float 32/64, A-law,
// mu-law, IMA and MS ADPCM, plain or extensible), as 16-bit samples.
bool DecodeWavChannels(std::span<const uint8_t> file, DecodedAudio& out);
// Mixes three to eight channels down to stereo by their speaker positions.
void MixDownToStereo(DecodedAudio& audio);
// DecodeWavChannels, then MixDownToStereo.
bool DecodeWav(std::span<const uint8_t> file, DecodedAudio& out);
bool DecodeMp3(std::span<const uint8_t> file, DecodedAudio& out);
// One to eight channels; more than two are mixed down to stereo.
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
