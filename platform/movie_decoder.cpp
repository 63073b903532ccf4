// FFmpeg demuxing and decoding over the file-operation table.
#include "platform/movie_decoder.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/imgutils.h>
#include <libavutil/opt.h>
#include <libswresample/swresample.h>
#include <libswscale/swscale.h>
}

#include <algorithm>
#include <climits>

#include "archive/file_ops.h"
#include "platform/audio_mixer.h"

namespace kit {
namespace {

// Pulls pictures out of a movie one at a time and passes on the sound met along the way.
// FileSource reads through the operation table, ReadPacket and SeekSource present it to FFmpeg,
// the demuxer yields packets, and a decoder per chosen stream turns them into frames. NextFrame
// drives this chain until one picture is converted, so sound advances only when pictures are asked
// for. State owns the FFmpeg objects, and Open must succeed before there is anything to decode.
constexpr int IoBufferSize = 32768;

// The file, read through a copy of the table in force when it was opened.
struct FileSource {
    FileOps ops{};
    FileHandle handle = 0;
    int64_t size = 0;

    // Measures the file by seeking to its end and back, which leaves reading at byte 0. An empty
    // file is refused. After a failed seek the handle stays set, and the destructor closes it.
    bool Open(const FileOps& table, const char* path) {
        ops = table;
        handle = ops.open(path, 0, 0, 0);
        if (handle == 0) return false;
        if (ops.seek(handle, 0, 2) != 0) return false;
        size = ops.tell(handle);
        return size > 0 && ops.seek(handle, 0, 0) == 0;
    }
    ~FileSource() {
        if (handle != 0) ops.close(handle);
    }
};

// FFmpeg expects a positive count or an error code, so a failed read is reported as the end of the
// file too.
int ReadPacket(void* opaque, uint8_t* buffer, int size) {
    auto* source = static_cast<FileSource*>(opaque);
    int got = source->ops.read(buffer, 1, size_t(std::max(size, 0)), source->handle);
    return got > 0 ? got : AVERROR_EOF;
}

int64_t SeekSource(void* opaque, int64_t offset, int whence) {
    auto* source = static_cast<FileSource*>(opaque);
    if (whence & AVSEEK_SIZE) return source->size;
    whence &= ~AVSEEK_FORCE;
    int64_t base = 0;
    if (whence == SEEK_CUR) base = source->ops.tell(source->handle);
    else if (whence == SEEK_END) base = source->size;
    else if (whence != SEEK_SET) return -1;
    // In a file of 1000 bytes, SEEK_END with offset -100 gives 900, which is also the position
    // returned to FFmpeg.
    int64_t target = base + offset;
    // The table's offsets are 32-bit.
    if (base < 0 || target < 0 || target > INT32_MAX) return -1;
    if (source->ops.seek(source->handle, int32_t(target), 0) != 0) return -1;
    return target;
}

// avcodec_free_context wants the pointer's address so it can null it; here that clears only the
// deleter's own copy.
struct CodecDeleter {
    void operator()(AVCodecContext* c) const { avcodec_free_context(&c); }
};
struct FrameDeleter {
    void operator()(AVFrame* f) const { av_frame_free(&f); }
};
struct PacketDeleter {
    void operator()(AVPacket* p) const { av_packet_free(&p); }
};
struct SwsDeleter {
    void operator()(SwsContext* s) const { sws_freeContext(s); }
};
struct SwrDeleter {
    void operator()(SwrContext* s) const { swr_free(&s); }
};

// Returns null when the stream cannot be decoded. The context is owned from its allocation on, so
// the early returns free it.
std::unique_ptr<AVCodecContext, CodecDeleter> OpenDecoder(AVStream* stream) {
    const AVCodec* codec = avcodec_find_decoder(stream->codecpar->codec_id);
    if (!codec) return nullptr;
    std::unique_ptr<AVCodecContext, CodecDeleter> context(avcodec_alloc_context3(codec));
    if (!context || avcodec_parameters_to_context(context.get(), stream->codecpar) < 0) return nullptr;
    context->pkt_timebase = stream->time_base;
    if (avcodec_open2(context.get(), codec, nullptr) < 0) return nullptr;
    return context;
}

}  // namespace

struct MovieDecoder::State {
    FileSource source;
    AVIOContext* io = nullptr;
    AVFormatContext* format = nullptr;
    int video_index = -1, audio_index = -1;
    std::unique_ptr<AVCodecContext, CodecDeleter> video, audio;
    std::unique_ptr<SwsContext, SwsDeleter> scaler;
    std::unique_ptr<SwrContext, SwrDeleter> resampler;
    // Both decoders share this frame, which works because a picture is converted and released
    // before more packets are fed.
    std::unique_ptr<AVFrame, FrameDeleter> frame{av_frame_alloc()};
    std::unique_ptr<AVPacket, PacketDeleter> packet{av_packet_alloc()};
    int out_width = 0, out_height = 0;
    double frame_seconds = 1.0 / 25;
    int64_t first_pts = AV_NOPTS_VALUE;
    double last_seconds = -1;
    bool input_done = false;
    bool video_done = false;
    std::vector<int16_t> sound;

    // The demuxer closes before the I/O context it reads through. The file handle goes last, when
    // `source` is destroyed after this body.
    ~State() {
        if (format) avformat_close_input(&format);   // with custom I/O, pb stays ours
        if (io) {
            // FFmpeg may have replaced the buffer allocated in OpenThrough, so the current one is
            // freed through the context.
            av_freep(&io->buffer);
            avio_context_free(&io);
        }
    }

    // A null packet starts draining the decoder.
    void DecodeAudio(AVPacket* pkt) {
        if (!audio || avcodec_send_packet(audio.get(), pkt) < 0) return;
        while (avcodec_receive_frame(audio.get(), frame.get()) == 0) {
            if (!resampler) {
                AVChannelLayout stereo = AV_CHANNEL_LAYOUT_STEREO;
                SwrContext* swr = nullptr;
                if (swr_alloc_set_opts2(&swr, &stereo, AV_SAMPLE_FMT_S16, MixerRate, &audio->ch_layout,
                                        audio->sample_fmt, audio->sample_rate, 0, nullptr) < 0 ||
                    swr_init(swr) < 0) {
                    swr_free(&swr);
                    audio.reset();   // sound that cannot be converted is left out
                    return;
                }
                resampler.reset(swr);
            }
            // An upper bound per channel, including samples the resampler still holds. Stereo
            // doubles it: 1024 needs room for 2048 values.
            int capacity = swr_get_out_samples(resampler.get(), frame->nb_samples);
            if (capacity <= 0) continue;
            sound.resize(size_t(capacity) * 2);
            uint8_t* out[] = {reinterpret_cast<uint8_t*>(sound.data())};
            int got = swr_convert(resampler.get(), out, capacity, const_cast<const uint8_t**>(frame->extended_data),
                                  frame->nb_samples);
            // The span points into `sound`, which the next audio frame overwrites, so the callback
            // must use or copy the samples before returning.
            if (got > 0 && on_audio) on_audio(std::span<const int16_t>(sound.data(), size_t(got) * 2));
        }
    }

    std::function<void(std::span<const int16_t>)> on_audio;

    bool ConvertVideo(MovieFrame& out) {
        AVFrame* f = frame.get();
        if (f->width <= 0 || f->height <= 0) return false;
        // sws_getCachedContext returns the old context or frees it and makes another, so ownership
        // is released first to avoid a double free.
        scaler.reset(sws_getCachedContext(scaler.release(), f->width, f->height, AVPixelFormat(f->format),
                                          out_width, out_height, AV_PIX_FMT_RGB565, SWS_POINT, nullptr, nullptr,
                                          nullptr));
        if (!scaler) return false;
        out.width = out_width;
        out.height = out_height;
        out.pixels.resize(size_t(out_width) * out_height);
        uint8_t* dst[] = {reinterpret_cast<uint8_t*>(out.pixels.data())};
        int dst_stride[] = {out_width * 2};
        sws_scale(scaler.get(), f->data, f->linesize, 0, f->height, dst, dst_stride);

        int64_t pts = f->best_effort_timestamp;
        double seconds;
        if (pts == AV_NOPTS_VALUE) {
            // A frame without a timestamp follows the last one by the nominal duration; a negative
            // last_seconds means there was none yet.
            seconds = last_seconds < 0 ? 0 : last_seconds + frame_seconds;
        } else {
            // The first timestamp counts as zero: with a time base of 1/1000, a first pts of 500
            // and a later 540 give 0.04 seconds.
            if (first_pts == AV_NOPTS_VALUE) first_pts = pts;
            seconds = double(pts - first_pts) * av_q2d(format->streams[video_index]->time_base);
        }
        // Times never run backwards, whatever the container says.
        out.seconds = last_seconds < 0 ? std::max(seconds, 0.0) : std::max(seconds, last_seconds);
        last_seconds = out.seconds;
        return true;
    }
};

MovieDecoder::MovieDecoder() = default;
// Defined here because unique_ptr needs the complete State to delete it.
MovieDecoder::~MovieDecoder() = default;

bool MovieDecoder::Open(const char* path, int scale) {
    // The previous movie is closed first, so a failed open leaves the decoder empty.
    state_.reset();
    if (!path) return false;
    if (OpenThrough(PlainFileOps(), path, scale)) return true;
    const FileOps& current = CurrentFileOps();
    return current.open != PlainFileOps().open && OpenThrough(current, path, scale);
}

bool MovieDecoder::OpenThrough(const FileOps& table, const char* path, int scale) {
    // Built locally and moved into state_ only on success; an early return tears down what exists.
    // Moving the pointer does not move the State, so the address of `source` given to FFmpeg stays
    // valid.
    auto s = std::make_unique<State>();
    if (!s->source.Open(table, path)) return false;
    auto* buffer = static_cast<unsigned char*>(av_malloc(IoBufferSize));
    if (!buffer) return false;
    s->io = avio_alloc_context(buffer, IoBufferSize, 0, &s->source, ReadPacket, nullptr, SeekSource);
    // Until the context exists nothing owns the buffer, so it is freed by hand.
    if (!s->io) {
        av_free(buffer);
        return false;
    }
    s->format = avformat_alloc_context();
    if (!s->format) return false;
    s->format->pb = s->io;
    s->format->flags |= AVFMT_FLAG_CUSTOM_IO;
    if (avformat_open_input(&s->format, path, nullptr, nullptr) < 0) return false;   // frees format on failure
    if (avformat_find_stream_info(s->format, nullptr) < 0) return false;
    s->video_index = av_find_best_stream(s->format, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    if (s->video_index < 0) return false;
    AVStream* video_stream = s->format->streams[s->video_index];
    s->video = OpenDecoder(video_stream);
    // Far beyond any screen the kit shows: refused rather than allocated.
    if (!s->video || s->video->width <= 0 || s->video->height <= 0 || s->video->width > 4096 ||
        s->video->height > 4096)
        return false;
    s->audio_index = av_find_best_stream(s->format, AVMEDIA_TYPE_AUDIO, -1, s->video_index, nullptr, 0);
    // Sound is optional: without a stream or a decoder `audio` stays null and the pictures still
    // play.
    if (s->audio_index >= 0) s->audio = OpenDecoder(s->format->streams[s->audio_index]);

    // A scale of 0 becomes 1 and 9 becomes 4; a 320x240 movie at scale 2 is presented as 640x480.
    scale = std::clamp(scale, 1, 4);
    s->out_width = s->video->width * scale;
    s->out_height = s->video->height * scale;
    AVRational rate = av_guess_frame_rate(s->format, video_stream, nullptr);
    // A rate outside 1 to 240 leaves the default of 1/25 second; a rate of 50 gives 0.02.
    if (rate.num > 0 && rate.den > 0 && av_q2d(rate) >= 1 && av_q2d(rate) <= 240) s->frame_seconds = 1 / av_q2d(rate);
    state_ = std::move(s);
    return true;
}

int MovieDecoder::Width() const { return state_ ? state_->out_width : 0; }
int MovieDecoder::Height() const { return state_ ? state_->out_height : 0; }
double MovieDecoder::FrameSeconds() const { return state_ ? state_->frame_seconds : 0; }

// Asks the decoder for a picture before feeding it, since a packet may yield none or several. Once
// video_done is set, later calls return false at once.
bool MovieDecoder::NextFrame(MovieFrame& out) {
    if (!state_) return false;
    State& s = *state_;
    s.on_audio = on_audio;
    while (!s.video_done) {
        int got = avcodec_receive_frame(s.video.get(), s.frame.get());
        if (got == 0) {
            bool ok = s.ConvertVideo(out);
            av_frame_unref(s.frame.get());
            if (ok) return true;
            continue;
        }
        if (got == AVERROR_EOF) {
            s.video_done = true;
            break;
        }
        if (got != AVERROR(EAGAIN)) {
            s.video_done = true;   // a decoder error ends the movie
            break;
        }
        // With no input left, a decoder still asking for more would keep this loop running
        // forever.
        if (s.input_done) {
            s.video_done = true;
            break;
        }
        // The decoder wants more input: feed it the next packet.
        int read = av_read_frame(s.format, s.packet.get());
        // A read error ends the input just as the end of the file does.
        if (read < 0) {
            s.input_done = true;
            avcodec_send_packet(s.video.get(), nullptr);   // drain what it holds
            s.DecodeAudio(nullptr);
            s.input_done = true;
            // After the flush, receive_frame gives the held frames, then EOF.
            continue;
        }
        if (s.packet->stream_index == s.video_index) {
            avcodec_send_packet(s.video.get(), s.packet.get());
        } else if (s.packet->stream_index == s.audio_index) {
            s.DecodeAudio(s.packet.get());
        }
        // Packets of streams nobody decodes are released here as well, before the next read reuses
        // the packet.
        av_packet_unref(s.packet.get());
    }
    return false;
}

}  // namespace kit
