/*
 * Encodes a stereo clip to a constant-bitrate MP3 and saves it at the given path. Both channels
 * become 16-bit samples, and the whole stream is built in memory before the file is opened, so an
 * encoder failure leaves an existing file untouched. Failures surface as std::runtime_error, while
 * the unique_ptr closers release LAME and the file on every exit.
 */
#include <lame/lame.h>

#include <cstdio>
#include <memory>
#include <stdexcept>

#include "tools/mediagen/audio_files.h"

namespace mediagen {

namespace {
struct LameCloser {
  void operator()(lame_global_flags* g) const { lame_close(g); }
};
struct FileCloser {
  void operator()(std::FILE* f) const { std::fclose(f); }
};
}  // namespace

void WriteMp3(const std::string& path, const Stereo& s) {
  std::unique_ptr<lame_global_flags, LameCloser> lame(lame_init());
  if (!lame) throw std::runtime_error("LAME could not start");
  lame_set_in_samplerate(lame.get(), kSampleRate);
  lame_set_out_samplerate(lame.get(), kSampleRate);
  lame_set_num_channels(lame.get(), 2);
  lame_set_brate(lame.get(), 160);
  lame_set_quality(lame.get(), 2);
  lame_set_VBR(lame.get(), vbr_off);
  // No tag frames: nothing but the audio, the same bytes every time.
  lame_set_bWriteVbrTag(lame.get(), 0);
  // Applies the settings above, so each setter has to run before it.
  if (lame_init_params(lame.get()) < 0) throw std::runtime_error("LAME rejected its settings");

  const auto left = ToPcm16(s.left), right = ToPcm16(s.right);
  // LAME's worst case, 1.25 bytes per sample plus 7200: 1000 samples per channel reserve 8450
  // bytes.
  std::vector<unsigned char> mp3(static_cast<size_t>(1.25 * left.size()) + 7200);
  const int n = lame_encode_buffer(lame.get(), left.data(), right.data(), static_cast<int>(left.size()), mp3.data(),
                                   static_cast<int>(mp3.size()));
  if (n < 0) throw std::runtime_error("LAME failed to encode " + path);
  // Appends the frames LAME still holds right behind the first n bytes.
  const int tail = lame_encode_flush(lame.get(), mp3.data() + n, static_cast<int>(mp3.size()) - n);
  if (tail < 0) throw std::runtime_error("LAME failed to finish " + path);

  std::unique_ptr<std::FILE, FileCloser> f(std::fopen(path.c_str(), "wb"));
  if (!f) throw std::runtime_error("cannot create " + path);
  if (std::fwrite(mp3.data(), 1, static_cast<size_t>(n + tail), f.get()) != static_cast<size_t>(n + tail) ||
      std::fflush(f.get()) != 0)
    throw std::runtime_error("cannot write " + path);
}

}  // namespace mediagen
