// Small audio files made in memory for the tests and benchmarks: WAV in PCM
// and both ADPCM kinds (with encoders that track what a decoder must give
// back), Ogg Vorbis through libvorbisenc and MP3 through LAME.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace fixtures {

using Bytes = std::vector<uint8_t>;

// A sine of `frames` frames, interleaved; the second channel is a quieter
// sine of another frequency so the channels cannot be confused.
std::vector<int16_t> Sine(int rate, int channels, size_t frames, double hz = 440, double amplitude = 12000);

Bytes WavPcm16(int rate, int channels, const std::vector<int16_t>& samples);
Bytes WavPcm8(int rate, int channels, const std::vector<uint8_t>& samples);
// Any format tag around ready-made sample bytes (no fact chunk).
Bytes WavOf(uint16_t tag, int bits, int rate, int channels, const Bytes& data);

// ADPCM files of `samples`; `decoded` receives the exact samples a correct
// decoder gives back (the encoder's own reconstruction).
Bytes WavImaAdpcm(int rate, int channels, int block_align, const std::vector<int16_t>& samples,
                  std::vector<int16_t>& decoded);
Bytes WavMsAdpcm(int rate, int channels, int block_align, const std::vector<int16_t>& samples,
                 std::vector<int16_t>& decoded);

Bytes OggVorbis(int rate, int channels, const std::vector<int16_t>& samples, float quality = 0.4f);
Bytes Mp3(int rate, int channels, const std::vector<int16_t>& samples);

// A fresh temporary directory per call, and writing a file into it.
std::string TempDir();
std::string WriteFile(const std::string& dir, const std::string& name, const Bytes& bytes);

}  // namespace fixtures
