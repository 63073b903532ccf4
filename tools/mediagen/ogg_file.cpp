/*
 * Encodes a stereo clip as Ogg Vorbis and writes it to a file page by page. Samples pass through
 * libvorbis in chunks, come out as packets, and libogg gathers those into pages. The encoder
 * object serves one clip: its constructor prepares the library state, Encode sends the headers,
 * then the audio, then the end mark, and the destructor releases everything.
 */
#include <vorbis/vorbisenc.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <stdexcept>

#include "tools/mediagen/audio_files.h"

namespace mediagen {

namespace {

struct FileCloser {
  void operator()(std::FILE* f) const { std::fclose(f); }
};

// Owns the libvorbis and libogg state of one encoding.
class VorbisEncoder {
 public:
  VorbisEncoder(float quality, int serial) {
    vorbis_info_init(&info_);
    if (vorbis_encode_init_vbr(&info_, 2, kSampleRate, quality) != 0) {
      // The destructor doesn't run when a constructor throws, so info_ is released by hand.
      vorbis_info_clear(&info_);
      throw std::runtime_error("libvorbisenc rejected its settings");
    }
    vorbis_comment_init(&comment_);
    vorbis_analysis_init(&dsp_, &info_);
    vorbis_block_init(&dsp_, &block_);
    ogg_stream_init(&stream_, serial);
  }
  ~VorbisEncoder() {
    // Teardown runs in reverse order of setup; info_ goes last because dsp_ points to it.
    ogg_stream_clear(&stream_);
    vorbis_block_clear(&block_);
    vorbis_dsp_clear(&dsp_);
    vorbis_comment_clear(&comment_);
    vorbis_info_clear(&info_);
  }
  // A copy would share the libraries' heap memory and release it twice.
  VorbisEncoder(const VorbisEncoder&) = delete;
  VorbisEncoder& operator=(const VorbisEncoder&) = delete;

  void Encode(const Stereo& s, std::FILE* out) {
    ogg_packet id, comm, code;
    vorbis_analysis_headerout(&dsp_, &comment_, &id, &comm, &code);
    ogg_stream_packetin(&stream_, &id);
    ogg_stream_packetin(&stream_, &comm);
    ogg_stream_packetin(&stream_, &code);
    // Flushing forces the headers out even if their page is not full, so audio starts on a fresh
    // page as Vorbis requires.
    ogg_page page;
    while (ogg_stream_flush(&stream_, &page) != 0) WritePage(page, out);

    // 10000 samples go in as 4096, 4096 and 1808; an empty clip skips the loop and still gets its
    // end mark.
    constexpr size_t kChunk = 4096;
    for (size_t pos = 0; pos < s.size(); pos += kChunk) {
      const size_t n = std::min(kChunk, s.size() - pos);
      float** buffer = vorbis_analysis_buffer(&dsp_, static_cast<int>(n));
      for (size_t i = 0; i < n; ++i) {
        buffer[0][i] = s.left[pos + i];
        buffer[1][i] = s.right[pos + i];
      }
      vorbis_analysis_wrote(&dsp_, static_cast<int>(n));
      Drain(out);
    }
    vorbis_analysis_wrote(&dsp_, 0);  // end of stream
    Drain(out);
  }

 private:
  // Must run after each vorbis_analysis_wrote: it empties every block that is ready, while samples
  // too few for a block wait inside dsp_.
  void Drain(std::FILE* out) {
    ogg_packet packet;
    ogg_page page;
    while (vorbis_analysis_blockout(&dsp_, &block_) == 1) {
      vorbis_analysis(&block_, nullptr);
      vorbis_bitrate_addblock(&block_);
      while (vorbis_bitrate_flushpacket(&dsp_, &packet) != 0) {
        ogg_stream_packetin(&stream_, &packet);
        // The page holding the end-of-stream packet comes out here too.
        while (ogg_stream_pageout(&stream_, &page) != 0) WritePage(page, out);
      }
    }
  }
  static void WritePage(const ogg_page& page, std::FILE* out) {
    std::fwrite(page.header, 1, static_cast<size_t>(page.header_len), out);
    std::fwrite(page.body, 1, static_cast<size_t>(page.body_len), out);
  }

  vorbis_info info_{};
  vorbis_comment comment_{};
  vorbis_dsp_state dsp_{};
  vorbis_block block_{};
  ogg_stream_state stream_{};
};

}  // namespace

void WriteOgg(const std::string& path, const Stereo& s, int serial, float quality) {
  std::unique_ptr<std::FILE, FileCloser> f(std::fopen(path.c_str(), "wb"));
  if (!f) throw std::runtime_error("cannot create " + path);
  VorbisEncoder encoder(quality, serial);
  encoder.Encode(s, f.get());
  // WritePage ignores fwrite's results; the stream's error flag remembers a failure until this
  // check.
  if (std::ferror(f.get()) || std::fflush(f.get()) != 0) throw std::runtime_error("cannot write " + path);
}

}  // namespace mediagen
