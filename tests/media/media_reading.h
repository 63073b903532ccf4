// Readers the media checks use to look inside the generated files, written
// straight on libpng, libvorbisfile, libmpg123 and libavformat so they do not
// depend on the generator's own code.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace media_test {

std::filesystem::path MediaDir();  // the build tree's generated folder

struct Picture {
  int width = 0, height = 0;
  int color_type = -1, bit_depth = 0;
  std::vector<uint8_t> rgba;  // width * height * 4, valid for RGBA pictures
  const uint8_t* At(int x, int y) const { return &rgba[(static_cast<size_t>(y) * width + x) * 4]; }
};
Picture ReadPng(const std::filesystem::path& path);  // color_type -1 when unreadable

struct Audio {
  int rate = 0, channels = 0, bits = 0, format = 0;  // format: 1 = PCM (WAV only)
  std::vector<int16_t> samples;                       // interleaved
  size_t Frames() const { return channels ? samples.size() / channels : 0; }
  double Seconds() const { return rate ? static_cast<double>(Frames()) / rate : 0; }
  std::vector<int16_t> Channel(int c) const;
};
Audio ReadWav(const std::filesystem::path& path);     // rate 0 when not a WAV
Audio DecodeOgg(const std::filesystem::path& path);   // rate 0 when it does not decode
Audio DecodeMp3(const std::filesystem::path& path);   // rate 0 when it does not decode

struct Movie {
  bool opened = false;
  double seconds = 0;
  std::string video_codec, audio_codec;
  int width = 0, height = 0, audio_rate = 0, audio_channels = 0;
  // Luma planes of the decoded frames nearest to the asked-for times.
  std::vector<std::vector<uint8_t>> luma;
};
Movie ProbeMovie(const std::filesystem::path& path, const std::vector<double>& frame_times);

// A fresh temporary directory, removed by its destructor.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::filesystem::path& path() const { return path_; }
 private:
  std::filesystem::path path_;
};

}  // namespace media_test
