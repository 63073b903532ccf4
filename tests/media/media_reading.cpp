/*
 * Turns PNG, WAV, Ogg Vorbis, MP3 and movie files into plain structs that tests can compare.
 * Failure is reported through the returned value: the audio readers fill a second struct and hand
 * it over only on success, so rate 0 marks a failed read, while a picture is reset to its
 * defaults. The movie reader instead marks the file as opened first and then decodes frames, so a
 * decoding problem shows as missing luma planes. WAV chunks are parsed by hand; the other formats
 * go through C libraries whose handles are released before returning.
 */
#include "tests/media/media_reading.h"

#include <mpg123.h>
#include <png.h>
#include <vorbis/vorbisfile.h>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>

namespace media_test {

std::filesystem::path MediaDir() { return TESSEL_MEDIA_DIR; }

namespace {
struct FileCloser {
  void operator()(std::FILE* f) const { std::fclose(f); }
};

// libpng reports errors by a longjmp back to the setjmp here, which skips destructors. The vectors
// and the file therefore belong to the caller, and this function creates no object that needs
// cleaning up.
bool ReadRows(png_structp png, png_infop info, Picture& pic, std::vector<png_bytep>& rows, std::FILE* file) {
  if (setjmp(png_jmpbuf(png))) return false;
  png_init_io(png, file);
  png_read_info(png, info);
  pic.width = static_cast<int>(png_get_image_width(png, info));
  pic.height = static_cast<int>(png_get_image_height(png, info));
  pic.color_type = png_get_color_type(png, info);
  pic.bit_depth = png_get_bit_depth(png, info);
  // Other formats count as read, with rgba left empty, so a test can still report the colour type
  // and depth it found.
  if (pic.color_type != PNG_COLOR_TYPE_RGB_ALPHA || pic.bit_depth != 8) return true;
  pic.rgba.resize(static_cast<size_t>(pic.width) * pic.height * 4);
  rows.resize(pic.height);
  for (int y = 0; y < pic.height; ++y) rows[y] = pic.rgba.data() + static_cast<size_t>(y) * pic.width * 4;
  png_read_image(png, rows.data());
  png_read_end(png, nullptr);
  return true;
}
}  // namespace

Picture ReadPng(const std::filesystem::path& path) {
  Picture pic;
  std::unique_ptr<std::FILE, FileCloser> file(std::fopen(path.c_str(), "rb"));
  if (!file) return pic;
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  std::vector<png_bytep> rows;
  const bool ok = png && info && ReadRows(png, info, pic, rows, file.get());
  png_destroy_read_struct(&png, &info, nullptr);
  // An error after the header can leave sizes and half-read pixels behind; the reset restores
  // color_type -1.
  if (!ok) pic = Picture{};
  return pic;
}

std::vector<int16_t> Audio::Channel(int c) const {
  std::vector<int16_t> out;
  out.reserve(Frames());
  for (size_t i = c; i < samples.size(); i += channels) out.push_back(samples[i]);
  return out;
}

namespace {
// Reads the lowest byte first: 44 AC 00 00 gives 0xAC44, or 44100. The caller must have checked
// the range, and bytes may be at most 4.
uint32_t Le(const std::vector<uint8_t>& d, size_t at, int bytes) {
  uint32_t v = 0;
  for (int i = 0; i < bytes; ++i) v |= static_cast<uint32_t>(d[at + i]) << (8 * i);
  return v;
}
}  // namespace

Audio ReadWav(const std::filesystem::path& path) {
  Audio audio;
  std::ifstream in(path, std::ios::binary);
  std::vector<uint8_t> d((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (d.size() < 12 || std::memcmp(d.data(), "RIFF", 4) != 0 || std::memcmp(d.data() + 8, "WAVE", 4) != 0) return audio;
  Audio found;
  bool have_format = false;
  // Walk the chunks; every size is checked against the file before use.
  for (size_t at = 12; at + 8 <= d.size();) {
    const uint32_t size = Le(d, at + 4, 4);
    if (size > d.size() - at - 8) return audio;
    if (std::memcmp(d.data() + at, "fmt ", 4) == 0 && size >= 16) {
      found.format = static_cast<int>(Le(d, at + 8, 2));
      found.channels = static_cast<int>(Le(d, at + 10, 2));
      found.rate = static_cast<int>(Le(d, at + 12, 4));
      found.bits = static_cast<int>(Le(d, at + 22, 2));
      have_format = true;
    } else if (std::memcmp(d.data() + at, "data", 4) == 0 && have_format && found.bits == 16) {
      found.samples.resize(size / 2);
      for (size_t i = 0; i < found.samples.size(); ++i)
        found.samples[i] = static_cast<int16_t>(Le(d, at + 8 + 2 * i, 2));
      return found;
    }
    // Chunks start on even offsets, so an odd size is followed by a padding byte: size 5 advances
    // by 8 + 5 + 1 = 14.
    at += 8 + size + (size & 1);
  }
  return audio;
}

Audio DecodeOgg(const std::filesystem::path& path) {
  Audio audio;
  OggVorbis_File vf;
  if (ov_fopen(path.c_str(), &vf) != 0) return audio;
  const vorbis_info* info = ov_info(&vf, -1);
  Audio found;
  found.rate = static_cast<int>(info->rate);
  found.channels = info->channels;
  found.bits = 16;
  char buffer[8192];
  int section = 0;
  for (;;) {
    const long n = ov_read(&vf, buffer, sizeof buffer, 0, 2, 1, &section);
    // Damaged data also ends up here, so a file that decodes only in part counts as failed instead
    // of being returned with a gap.
    if (n < 0) {
      ov_clear(&vf);
      return audio;
    }
    if (n == 0) break;
    const size_t old = found.samples.size();
    found.samples.resize(old + n / 2);
    std::memcpy(found.samples.data() + old, buffer, static_cast<size_t>(n));
  }
  ov_clear(&vf);
  return found;
}

Audio DecodeMp3(const std::filesystem::path& path) {
  Audio audio;
  int err = 0;
  mpg123_handle* mh = mpg123_new(nullptr, &err);
  if (!mh) return audio;
  long rate = 0;
  int channels = 0, encoding = 0;
  // Samples are copied below as raw 16-bit values, so another encoding has to be refused first.
  if (mpg123_open(mh, path.c_str()) != MPG123_OK || mpg123_getformat(mh, &rate, &channels, &encoding) != MPG123_OK ||
      encoding != MPG123_ENC_SIGNED_16) {
    mpg123_delete(mh);
    return audio;
  }
  Audio found;
  found.rate = static_cast<int>(rate);
  found.channels = channels;
  found.bits = 16;
  unsigned char buffer[16384];
  for (;;) {
    size_t done = 0;
    const int r = mpg123_read(mh, buffer, sizeof buffer, &done);
    const size_t old = found.samples.size();
    // Samples are stored before the status is checked, because the call that reports MPG123_DONE
    // can still deliver data.
    found.samples.resize(old + done / 2);
    std::memcpy(found.samples.data() + old, buffer, done);
    if (r == MPG123_DONE) break;
    if (r != MPG123_OK) {
      mpg123_close(mh);
      mpg123_delete(mh);
      return audio;
    }
  }
  mpg123_close(mh);
  mpg123_delete(mh);
  return found;
}

Movie ProbeMovie(const std::filesystem::path& path, const std::vector<double>& frame_times) {
  Movie movie;
  AVFormatContext* format = nullptr;
  if (avformat_open_input(&format, path.c_str(), nullptr, nullptr) < 0) return movie;
  if (avformat_find_stream_info(format, nullptr) < 0) {
    avformat_close_input(&format);
    return movie;
  }
  movie.opened = true;
  movie.seconds = format->duration > 0 ? static_cast<double>(format->duration) / AV_TIME_BASE : 0;
  int video_index = -1;
  for (unsigned i = 0; i < format->nb_streams; ++i) {
    const AVCodecParameters* par = format->streams[i]->codecpar;
    if (par->codec_type == AVMEDIA_TYPE_VIDEO) {
      movie.video_codec = avcodec_get_name(par->codec_id);
      movie.width = par->width;
      movie.height = par->height;
      video_index = static_cast<int>(i);
    } else if (par->codec_type == AVMEDIA_TYPE_AUDIO) {
      movie.audio_codec = avcodec_get_name(par->codec_id);
      movie.audio_rate = par->sample_rate;
      movie.audio_channels = par->ch_layout.nb_channels;
    }
  }
  if (video_index >= 0 && !frame_times.empty()) {
    const AVStream* stream = format->streams[video_index];
    const AVCodec* codec = avcodec_find_decoder(stream->codecpar->codec_id);
    AVCodecContext* ctx = codec ? avcodec_alloc_context3(codec) : nullptr;
    if (ctx && avcodec_parameters_to_context(ctx, stream->codecpar) >= 0 && avcodec_open2(ctx, codec, nullptr) >= 0) {
      AVPacket* packet = av_packet_alloc();
      AVFrame* frame = av_frame_alloc();
      size_t next = 0;
      // One packet can yield no frame or several, so this drains the decoder after each send.
      auto take = [&] {
        while (avcodec_receive_frame(ctx, frame) >= 0) {
          const double t = frame->best_effort_timestamp * av_q2d(stream->time_base);
          // frame_times must be ascending. Each time gets the first frame at or after it, less a
          // small rounding allowance, and one frame can serve several times; luma[i] thus belongs
          // to frame_times[i].
          while (next < frame_times.size() && t >= frame_times[next] - 1e-6) {
            std::vector<uint8_t> y(static_cast<size_t>(frame->width) * frame->height);
            // Rows are copied one by one because linesize can exceed the width.
            for (int row = 0; row < frame->height; ++row)
              std::memcpy(y.data() + static_cast<size_t>(row) * frame->width, frame->data[0] + row * frame->linesize[0],
                          frame->width);
            movie.luma.push_back(std::move(y));
            ++next;
          }
        }
      };
      while (next < frame_times.size() && av_read_frame(format, packet) >= 0) {
        if (packet->stream_index == video_index && avcodec_send_packet(ctx, packet) >= 0) take();
        av_packet_unref(packet);
      }
      // A null packet tells the decoder that no more input is coming, so it hands out the frames
      // it held back.
      avcodec_send_packet(ctx, nullptr);
      take();
      av_frame_free(&frame);
      av_packet_free(&packet);
    }
    avcodec_free_context(&ctx);
  }
  avformat_close_input(&format);
  return movie;
}

TempDir::TempDir() {
  // mkdtemp replaces the X's in place, so the string must be writable and holds the real name
  // afterwards.
  std::string pattern = (std::filesystem::temp_directory_path() / "tessel-media-XXXXXX").string();
  if (!mkdtemp(pattern.data())) std::abort();
  path_ = pattern;
}

TempDir::~TempDir() {
  // The error_code overload keeps a failed removal from throwing out of the destructor.
  std::error_code ignored;
  std::filesystem::remove_all(path_, ignored);
}

}  // namespace media_test
