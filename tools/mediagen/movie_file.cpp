// Encodes the staff roll with FFmpeg's libraries: WMV (wmv2) video and WMA
// (wmav2) audio in an ASF container. Every stage runs with its bit-exact flag
// so no version string or time stamp of the build machine enters the file.
extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/opt.h>
}

#include <algorithm>
#include <functional>
#include <memory>
#include <stdexcept>

#include "tools/mediagen/staff_roll.h"

namespace mediagen {

namespace {

// The FFmpeg free functions take the address of a pointer and null it; here that is the deleter's
// own copy.
struct CodecCloser {
  void operator()(AVCodecContext* c) const { avcodec_free_context(&c); }
};
struct FrameCloser {
  void operator()(AVFrame* f) const { av_frame_free(&f); }
};
struct PacketCloser {
  void operator()(AVPacket* p) const { av_packet_free(&p); }
};
struct OutputCloser {
  void operator()(AVFormatContext* f) const {
    // The I/O context hangs off the format context, so it must be closed before that is freed. It
    // is still null if a step before avio_open threw.
    if (f->pb) avio_closep(&f->pb);
    avformat_free_context(f);
  }
};
using CodecPtr = std::unique_ptr<AVCodecContext, CodecCloser>;
using FramePtr = std::unique_ptr<AVFrame, FrameCloser>;
using PacketPtr = std::unique_ptr<AVPacket, PacketCloser>;

// FFmpeg reports errors as negative values; zero and positive results both count as success.
void Check(int result, const char* what) {
  if (result < 0) {
    char message[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(result, message, sizeof message);
    throw std::runtime_error(std::string(what) + ": " + message);
  }
}

// Settings must be in place before avcodec_open2, so `configure` runs first; the flags are OR-ed
// in after it so that it cannot overwrite them.
CodecPtr OpenEncoder(AVCodecID id, AVFormatContext* format, const std::function<void(AVCodecContext*)>& configure) {
  const AVCodec* codec = avcodec_find_encoder(id);
  if (!codec) throw std::runtime_error(std::string("no encoder for ") + avcodec_get_name(id));
  CodecPtr ctx(avcodec_alloc_context3(codec));
  if (!ctx) throw std::runtime_error("out of memory");
  configure(ctx.get());
  ctx->flags |= AV_CODEC_FLAG_BITEXACT;
  // Such containers keep the codec's setup data in the file header, and the encoder has to be told
  // before it is opened.
  if (format->oformat->flags & AVFMT_GLOBALHEADER) ctx->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
  Check(avcodec_open2(ctx.get(), codec, nullptr), "opening an encoder");
  return ctx;
}

// BT.601 studio-range conversion of an RGB picture into the frame's planes.
// Plain row pointers keep the inner loops free of reloads.
void FillYuv(const Image& img, AVFrame* frame) {
  // Luma runs from 16 to 235: black gives (128 >> 8) + 16 = 16, white (220 * 255 + 128 >> 8) + 16
  // = 219 + 16 = 235. Rows are stepped by linesize, which may exceed the width because of padding.
  for (int y = 0; y < img.height; ++y) {
    const Rgba* src = img.pixels.data() + static_cast<size_t>(y) * img.width;
    uint8_t* luma = frame->data[0] + static_cast<ptrdiff_t>(y) * frame->linesize[0];
    for (int x = 0; x < img.width; ++x)
      luma[x] = static_cast<uint8_t>(((66 * src[x].r + 129 * src[x].g + 25 * src[x].b + 128) >> 8) + 16);
  }
  // One chroma sample serves each 2 x 2 block, taken from the block's mean colour. Width and
  // height are expected to be even, since an odd last row or column would add nothing here.
  for (int y = 0; y < img.height / 2; ++y) {
    const Rgba* top = img.pixels.data() + static_cast<size_t>(2 * y) * img.width;
    const Rgba* bottom = top + img.width;
    uint8_t* cb = frame->data[1] + static_cast<ptrdiff_t>(y) * frame->linesize[1];
    uint8_t* cr = frame->data[2] + static_cast<ptrdiff_t>(y) * frame->linesize[2];
    for (int x = 0; x < img.width / 2; ++x) {
      const Rgba a = top[2 * x], b = top[2 * x + 1], c = bottom[2 * x], d = bottom[2 * x + 1];
      const int r = (a.r + b.r + c.r + d.r) / 4, g = (a.g + b.g + c.g + d.g) / 4, bl = (a.b + b.b + c.b + d.b) / 4;
      // Each set of weights adds up to zero, so any grey gives exactly 128. Pure blue gives (112 *
      // 255 + 128 >> 8) + 128 = 240.
      cb[x] = static_cast<uint8_t>(((-38 * r - 74 * g + 112 * bl + 128) >> 8) + 128);
      cr[x] = static_cast<uint8_t>(((112 * r - 94 * g - 18 * bl + 128) >> 8) + 128);
    }
  }
}

// Sends one frame (or nullptr to drain) and writes every packet that comes out.
void EncodeAndWrite(AVFormatContext* format, AVCodecContext* ctx, AVStream* stream, AVFrame* frame) {
  // The encoder may hold frames back, so one call can yield no packet or several. After a nullptr
  // it accepts no further frames.
  Check(avcodec_send_frame(ctx, frame), "encoding");
  PacketPtr packet(av_packet_alloc());
  for (;;) {
    const int r = avcodec_receive_packet(ctx, packet.get());
    // EAGAIN means it wants another frame, EOF that it is fully drained; both are normal ends of
    // the loop.
    if (r == AVERROR(EAGAIN) || r == AVERROR_EOF) return;
    Check(r, "encoding");
    // Encoder ticks become stream ticks here, because avformat_write_header may have replaced the
    // time base the stream asked for.
    av_packet_rescale_ts(packet.get(), ctx->time_base, stream->time_base);
    packet->stream_index = stream->index;
    // This call takes over the packet's data and leaves the packet blank, so the same one serves
    // the next round.
    Check(av_interleaved_write_frame(format, packet.get()), "writing the movie");
  }
}

}  // namespace

// Runs in a fixed order: open the encoders, describe the streams from them, write the header, feed
// frames, drain both encoders, write the trailer. A failed step throws, and the smart pointers
// release whatever exists by then.
void WriteStaffRoll(const std::string& path, const Stereo& music) {
  AVFormatContext* raw = nullptr;
  Check(avformat_alloc_output_context2(&raw, nullptr, "asf", path.c_str()), "creating the ASF output");
  std::unique_ptr<AVFormatContext, OutputCloser> format(raw);
  format->flags |= AVFMT_FLAG_BITEXACT;

  CodecPtr video = OpenEncoder(AV_CODEC_ID_WMV2, format.get(), [](AVCodecContext* c) {
    c->width = kMovieWidth;
    c->height = kMovieHeight;
    c->time_base = {1, kMovieFps};
    c->framerate = {kMovieFps, 1};
    c->pix_fmt = AV_PIX_FMT_YUV420P;
    c->bit_rate = 2'000'000;
    c->gop_size = kMovieFps * 2;
    // Without B-frames, pictures are coded in the order they are shown.
    c->max_b_frames = 0;
  });
  CodecPtr audio = OpenEncoder(AV_CODEC_ID_WMAV2, format.get(), [](AVCodecContext* c) {
    // Planar float: each channel has its own plane, which is why send_audio_frame fills data[0]
    // and data[1] separately.
    c->sample_fmt = AV_SAMPLE_FMT_FLTP;
    c->sample_rate = kSampleRate;
    av_channel_layout_default(&c->ch_layout, 2);
    c->bit_rate = 128'000;
    c->time_base = {1, kSampleRate};
  });

  AVStream* video_stream = avformat_new_stream(format.get(), nullptr);
  AVStream* audio_stream = avformat_new_stream(format.get(), nullptr);
  if (!video_stream || !audio_stream) throw std::runtime_error("out of memory");
  // Copied only after the encoders are open, since opening fills in setup data that the header
  // needs.
  Check(avcodec_parameters_from_context(video_stream->codecpar, video.get()), "video parameters");
  Check(avcodec_parameters_from_context(audio_stream->codecpar, audio.get()), "audio parameters");
  video_stream->time_base = video->time_base;
  audio_stream->time_base = audio->time_base;

  Check(avio_open(&format->pb, path.c_str(), AVIO_FLAG_WRITE), "opening the movie file");
  Check(avformat_write_header(format.get(), nullptr), "writing the movie header");

  FramePtr picture(av_frame_alloc());
  picture->format = AV_PIX_FMT_YUV420P;
  picture->width = kMovieWidth;
  picture->height = kMovieHeight;
  Check(av_frame_get_buffer(picture.get(), 0), "allocating a picture");

  FramePtr sound(av_frame_alloc());
  sound->format = AV_SAMPLE_FMT_FLTP;
  // Set by the encoder when it was opened: the number of samples per channel it takes in one
  // frame.
  sound->nb_samples = audio->frame_size;
  sound->sample_rate = kSampleRate;
  Check(av_channel_layout_copy(&sound->ch_layout, &audio->ch_layout), "audio layout");
  Check(av_frame_get_buffer(sound.get(), 0), "allocating an audio frame");

  // The movie's sound: the music from its start, looped if it is shorter
  // than the movie, faded out over the last two seconds.
  const int64_t total_samples = static_cast<int64_t>(kMovieSeconds * kSampleRate);
  const int64_t fade_samples = 2 * kSampleRate;
  auto sample_at = [&](const Samples& channel, int64_t i) {
    // The last audio frame may reach past the end and is filled up with silence. An empty channel
    // is silent too, which also avoids a modulo by zero.
    if (i >= total_samples || channel.empty()) return 0.0f;
    const float v = channel[static_cast<size_t>(i % static_cast<int64_t>(channel.size()))];
    const int64_t left = total_samples - i;
    // The gain falls in a straight line: one second before the end half of fade_samples is left,
    // so the volume is half.
    return left < fade_samples ? v * static_cast<float>(left) / fade_samples : v;
  };

  int64_t audio_pos = 0;
  auto send_audio_frame = [&] {
    // The encoder may still hold a reference to the last buffer; this gives the frame a fresh one
    // in that case, so queued sound is not overwritten.
    Check(av_frame_make_writable(sound.get()), "audio frame");
    auto* l = reinterpret_cast<float*>(sound->data[0]);
    auto* r = reinterpret_cast<float*>(sound->data[1]);
    for (int i = 0; i < sound->nb_samples; ++i) {
      l[i] = sample_at(music.left, audio_pos + i);
      r[i] = sample_at(music.right, audio_pos + i);
    }
    // Counted in samples, matching the audio encoder's time base of 1 / kSampleRate.
    sound->pts = audio_pos;
    EncodeAndWrite(format.get(), audio.get(), audio_stream, sound.get());
    audio_pos += sound->nb_samples;
  };

  // Feed audio and video in time order so the muxer interleaves evenly.
  const int frames = StaffRollFrameCount();
  for (int index = 0; index < frames; ++index) {
    // The picture's start in samples: frame kMovieFps falls on sample kSampleRate, one second in.
    // Computing it from the index keeps rounding from building up.
    const int64_t video_time_samples = static_cast<int64_t>(index) * kSampleRate / kMovieFps;
    while (audio_pos < total_samples && audio_pos <= video_time_samples) send_audio_frame();
    Check(av_frame_make_writable(picture.get()), "picture");
    FillYuv(StaffRollFrame(index), picture.get());
    // One tick per frame, as the video time base is 1 / kMovieFps.
    picture->pts = index;
    EncodeAndWrite(format.get(), video.get(), video_stream, picture.get());
  }
  while (audio_pos < total_samples) send_audio_frame();
  // Both encoders must give up their held packets before the trailer closes the file, or the
  // movie's end would be lost.
  EncodeAndWrite(format.get(), video.get(), video_stream, nullptr);
  EncodeAndWrite(format.get(), audio.get(), audio_stream, nullptr);
  Check(av_write_trailer(format.get()), "finishing the movie");
}

}  // namespace mediagen
