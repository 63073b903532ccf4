/*
 * Converts float samples to 16-bit integers and writes them as a mono WAV file, with a 44-byte
 * header followed by little-endian samples. The header holds the data size, so the conversion is
 * finished before writing starts.
 */
#include <cmath>
#include <cstdio>
#include <memory>
#include <stdexcept>

#include "tools/mediagen/audio_files.h"

namespace mediagen {

std::vector<int16_t> ToPcm16(const Samples& s) {
  std::vector<int16_t> out(s.size());
  for (size_t i = 0; i < s.size(); ++i) {
    // Values beyond full scale are clamped, since a plain cast would wrap them to the other sign:
    // 1.5 becomes 49151 and is stored as 32767.
    const long v = std::lround(static_cast<double>(s[i]) * 32767.0);
    out[i] = static_cast<int16_t>(v > 32767 ? 32767 : v < -32768 ? -32768 : v);
  }
  return out;
}

namespace {
void PutLe(std::FILE* f, uint32_t v, int bytes) {
  for (int i = 0; i < bytes; ++i) std::fputc(static_cast<int>((v >> (8 * i)) & 0xff), f);
}
struct FileCloser {
  void operator()(std::FILE* f) const { std::fclose(f); }
};
}  // namespace

void WriteWav(const std::string& path, const Samples& mono) {
  const auto pcm = ToPcm16(mono);
  std::unique_ptr<std::FILE, FileCloser> f(std::fopen(path.c_str(), "wb"));
  if (!f) throw std::runtime_error("cannot create " + path);
  const uint32_t data_bytes = static_cast<uint32_t>(pcm.size() * 2);
  std::fwrite("RIFF", 1, 4, f.get());
  // This size counts what follows the field itself: 36 more header bytes and the samples.
  PutLe(f.get(), 36 + data_bytes, 4);
  std::fwrite("WAVEfmt ", 1, 8, f.get());
  PutLe(f.get(), 16, 4);               // format chunk size
  PutLe(f.get(), 1, 2);                // PCM
  PutLe(f.get(), 1, 2);                // mono
  PutLe(f.get(), kSampleRate, 4);
  PutLe(f.get(), kSampleRate * 2, 4);  // bytes per second
  PutLe(f.get(), 2, 2);                // block align
  PutLe(f.get(), 16, 2);               // bits per sample
  std::fwrite("data", 1, 4, f.get());
  PutLe(f.get(), data_bytes, 4);
  for (int16_t v : pcm) PutLe(f.get(), static_cast<uint16_t>(v), 2);
  // Output is buffered, so the flush is needed for a late write failure to show up here.
  if (std::ferror(f.get()) || std::fflush(f.get()) != 0) throw std::runtime_error("cannot write " + path);
}

}  // namespace mediagen
