// FFmpeg demuxing and decoding over the file-operation table.
#include "platform/movie/movie_decoder.h"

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
#include <cmath>
#include <deque>

#include "archive/file_ops.h"
#include "platform/audio/audio_mixer.h"

namespace kit {
namespace {

constexpr int IoBufferSize = 32768;
// Packets read ahead of the stream that needs them wait in memory up to these
// sizes: far more than any sane interleaving asks for, and a bound for one
// that is not.
constexpr size_t MaxQueuedVideoBytes = 64u << 20;
constexpr size_t MaxQueuedAudioBytes = 16u << 20;
// A sound starting this much after the first picture starts late on purpose
// (the gap is silence); nearer, it is the codecs' start-up delay, and the
// movie starts with the sound.
constexpr double LateSoundSeconds = 0.25;

// The file, read through a copy of the table in force when it was opened.
struct FileSource {
    FileOps ops{};
    FileHandle handle = 0;
    int64_t size = 0;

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
    int64_t target = base + offset;
    // The table's offsets are 32-bit.
    if (base < 0 || target < 0 || target > INT32_MAX) return -1;
    if (source->ops.seek(source->handle, int32_t(target), 0) != 0) return -1;
    return target;
}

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

std::unique_ptr<AVCodecContext, CodecDeleter> OpenDecoder(AVStream* stream) {
    const AVCodec* codec = avcodec_find_decoder(stream->codecpar->codec_id);
    if (!codec) return nullptr;
    std::unique_ptr<AVCodecContext, CodecDeleter> context(avcodec_alloc_context3(codec));
    if (!context || avcodec_parameters_to_context(context.get(), stream->codecpar) < 0) return nullptr;
    context->pkt_timebase = stream->time_base;
    if (avcodec_open2(context.get(), codec, nullptr) < 0) return nullptr;
    return context;
}


using PacketPtr = std::unique_ptr<AVPacket, PacketDeleter>;

// Packets of one stream, read from the file but not yet decoded.
struct PacketQueue {
    std::deque<PacketPtr> packets;
    size_t bytes = 0;

    void Push(PacketPtr packet) {
        bytes += size_t(std::max(packet->size, 0));
        packets.push_back(std::move(packet));
    }
    PacketPtr Pop() {
        PacketPtr packet = std::move(packets.front());
        packets.pop_front();
        bytes -= size_t(std::max(packet->size, 0));
        return packet;
    }
    bool Empty() const { return packets.empty(); }
};

}  // namespace

struct MovieDecoder::State {
    FileSource source;
    AVIOContext* io = nullptr;
    AVFormatContext* format = nullptr;
    int video_index = -1, audio_index = -1;
    std::unique_ptr<AVCodecContext, CodecDeleter> video, audio;
    std::unique_ptr<SwsContext, SwsDeleter> scaler;
    std::unique_ptr<SwrContext, SwrDeleter> resampler;
    int resampled_rate = 0, resampled_format = -1;
    AVChannelLayout resampled_layout{};
    std::unique_ptr<AVFrame, FrameDeleter> frame{av_frame_alloc()};
    PacketQueue video_packets, audio_packets;
    bool input_done = false;
    int out_width = 0, out_height = 0;
    double frame_seconds = 1.0 / 25;

    // Pictures. Times are first taken in the file's seconds, then moved onto
    // the movie clock once its origin is known.
    bool video_flushed = false, video_done = false;
    double last_picture = NAN;
    double origin = NAN;
    bool have_first_picture = false;
    MovieFrame first_picture;   // decoded while opening, handed out first

    // Sound: decoded, converted samples wait in `pcm` (interleaved stereo).
    bool audio_flushed = false, audio_done = false;
    double first_sound = NAN;   // file seconds of the first decoded sample
    bool sound_placed = false;  // the first sample's place on the clock is settled
    int64_t silence_frames = 0; // played before the first sample
    int64_t skip_frames = 0;    // dropped from the first samples
    std::deque<int16_t> pcm;
    std::vector<int16_t> converted;

    ~State() {
        av_channel_layout_uninit(&resampled_layout);
        if (format) avformat_close_input(&format);   // with custom I/O, pb stays ours
        if (io) {
            av_freep(&io->buffer);
            avio_context_free(&io);
        }
    }

    // Reads the next packet into the queue of its stream; false at the end of
    // the file (or a read error, which ends it too).
    bool Demux() {
        if (input_done) return false;
        PacketPtr packet(av_packet_alloc());
        if (!packet || av_read_frame(format, packet.get()) < 0) {
            input_done = true;
            return false;
        }
        if (packet->stream_index == video_index) {
            video_packets.Push(std::move(packet));
        } else if (packet->stream_index == audio_index && audio) {
            // Sound read far ahead while looking for pictures: the oldest is
            // given up rather than memory without bound.
            audio_packets.Push(std::move(packet));
            while (audio_packets.bytes > MaxQueuedAudioBytes) audio_packets.Pop();
        }
        return true;
    }

    // Gives the next decoded picture in `frame`; false at the end.
    bool ReceivePicture() {
        while (!video_done) {
            int got = avcodec_receive_frame(video.get(), frame.get());
            if (got == 0) return true;
            if (got != AVERROR(EAGAIN)) {
                video_done = true;   // the end, or a decoder error, which ends the movie
                break;
            }
            if (!video_packets.Empty()) {
                PacketPtr packet = video_packets.Pop();
                avcodec_send_packet(video.get(), packet.get());   // a damaged packet is skipped
            } else if (video_flushed) {
                video_done = true;
            } else if (!Demux()) {
                avcodec_send_packet(video.get(), nullptr);   // drain what it holds
                video_flushed = true;
            }
        }
        return false;
    }

    bool ConvertPicture(MovieFrame& out) {
        AVFrame* f = frame.get();
        if (f->width <= 0 || f->height <= 0) return false;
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
        double seconds = pts == AV_NOPTS_VALUE ? (std::isnan(last_picture) ? 0 : last_picture + frame_seconds)
                                               : double(pts) * av_q2d(format->streams[video_index]->time_base);
        // Times never run backwards, whatever the container says.
        if (!std::isnan(last_picture)) seconds = std::max(seconds, last_picture);
        last_picture = seconds;
        out.seconds = std::isnan(origin) ? seconds : seconds - origin;
        return true;
    }

    bool NextPicture(MovieFrame& out) {
        while (ReceivePicture()) {
            bool ok = ConvertPicture(out);
            av_frame_unref(frame.get());
            if (ok) return true;
        }
        return false;
    }

    // Converts the frame in `frame` to stereo at the mixer's rate into pcm.
    bool ConvertSound() {
        AVFrame* f = frame.get();
        // A frame whose rate, sample format or channels differ from those the
        // resampler was made for (a damaged or spliced stream) gets a new
        // one: the old would read planes the frame does not have.
        if (resampler && (f->sample_rate != resampled_rate || f->format != resampled_format ||
                          av_channel_layout_compare(&f->ch_layout, &resampled_layout) != 0)) {
            Resample(nullptr, 0);
            resampler.reset();
        }
        if (!resampler) {
            AVChannelLayout stereo = AV_CHANNEL_LAYOUT_STEREO;
            SwrContext* swr = nullptr;
            if (swr_alloc_set_opts2(&swr, &stereo, AV_SAMPLE_FMT_S16, MixerRate, &f->ch_layout,
                                    AVSampleFormat(f->format), f->sample_rate, 0, nullptr) < 0 ||
                swr_init(swr) < 0 || av_channel_layout_copy(&resampled_layout, &f->ch_layout) < 0) {
                swr_free(&swr);
                return false;
            }
            resampler.reset(swr);
            resampled_rate = f->sample_rate;
            resampled_format = f->format;
        }
        if (std::isnan(first_sound)) {
            int64_t pts = f->best_effort_timestamp;
            first_sound = pts == AV_NOPTS_VALUE ? 0 : double(pts) * av_q2d(format->streams[audio_index]->time_base);
            PlaceSound();
        }
        return Resample(const_cast<const uint8_t**>(f->extended_data), f->nb_samples);
    }

    // Runs the resampler on `samples` input frames (none flushes it).
    bool Resample(const uint8_t** input, int samples) {
        int capacity = swr_get_out_samples(resampler.get(), samples);
        if (capacity < 0) return false;
        if (capacity == 0) return true;
        converted.resize(size_t(capacity) * 2);
        uint8_t* out[] = {reinterpret_cast<uint8_t*>(converted.data())};
        int got = swr_convert(resampler.get(), out, capacity, input, samples);
        if (got < 0) return false;
        size_t skip = size_t(std::min<int64_t>(skip_frames, got));
        skip_frames -= int64_t(skip);
        pcm.insert(pcm.end(), converted.begin() + ptrdiff_t(skip) * 2, converted.begin() + ptrdiff_t(got) * 2);
        return true;
    }

    // Once both the origin and the first sample's time are known: the sound
    // starting after the origin waits in silence; before it, its start is cut.
    void PlaceSound() {
        if (sound_placed || std::isnan(origin) || std::isnan(first_sound)) return;
        sound_placed = true;
        int64_t offset = std::llround((first_sound - origin) * MixerRate);
        if (offset > 0) silence_frames = offset;
        else skip_frames = -offset;
    }

    // Decodes sound into pcm; false when no more can be had now.
    bool DecodeSound() {
        while (audio && !audio_done) {
            int got = avcodec_receive_frame(audio.get(), frame.get());
            if (got == 0) {
                bool ok = ConvertSound();
                av_frame_unref(frame.get());
                if (!ok) break;   // sound that cannot be converted ends here
                return true;
            }
            if (got != AVERROR(EAGAIN)) {
                // The end: what the resampler still holds comes out too.
                if (resampler) Resample(nullptr, 0);
                audio_done = true;
                return true;
            }
            if (!audio_packets.Empty()) {
                PacketPtr packet = audio_packets.Pop();
                avcodec_send_packet(audio.get(), packet.get());   // a damaged packet is skipped
            } else if (audio_flushed) {
                break;
            } else if (input_done) {
                avcodec_send_packet(audio.get(), nullptr);
                audio_flushed = true;
            } else if (video_packets.bytes > MaxQueuedVideoBytes) {
                return false;   // wait until the pictures catch up
            } else {
                Demux();
            }
        }
        audio_done = true;
        return false;
    }
};

MovieDecoder::MovieDecoder() = default;
MovieDecoder::~MovieDecoder() = default;

bool MovieDecoder::Open(const char* path, int scale) {
    state_.reset();
    if (!path) return false;
    if (OpenThrough(PlainFileOps(), path, scale)) return true;
    const FileOps& current = CurrentFileOps();
    return current.open != PlainFileOps().open && OpenThrough(current, path, scale);
}

bool MovieDecoder::OpenThrough(const FileOps& table, const char* path, int scale) {
    auto s = std::make_unique<State>();
    if (!s->source.Open(table, path)) return false;
    auto* buffer = static_cast<unsigned char*>(av_malloc(IoBufferSize));
    if (!buffer) return false;
    s->io = avio_alloc_context(buffer, IoBufferSize, 0, &s->source, ReadPacket, nullptr, SeekSource);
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
    if (s->audio_index >= 0) s->audio = OpenDecoder(s->format->streams[s->audio_index]);

    scale = std::clamp(scale, 1, 4);
    s->out_width = s->video->width * scale;
    s->out_height = s->video->height * scale;
    AVRational rate = av_guess_frame_rate(s->format, video_stream, nullptr);
    if (rate.num > 0 && rate.den > 0 && av_q2d(rate) >= 1 && av_q2d(rate) <= 240) s->frame_seconds = 1 / av_q2d(rate);

    // The first picture and the first sound fix the clock's origin: the
    // sound's first sample, unless the sound starts well after the pictures.
    s->have_first_picture = s->NextPicture(s->first_picture);
    if (!s->have_first_picture) return false;
    s->DecodeSound();
    double picture = s->first_picture.seconds;
    bool sound_first = !std::isnan(s->first_sound) && s->first_sound <= picture + LateSoundSeconds;
    s->origin = sound_first ? s->first_sound : picture;
    s->first_picture.seconds -= s->origin;
    s->PlaceSound();
    state_ = std::move(s);
    return true;
}

int MovieDecoder::Width() const { return state_ ? state_->out_width : 0; }
int MovieDecoder::Height() const { return state_ ? state_->out_height : 0; }
double MovieDecoder::FrameSeconds() const { return state_ ? state_->frame_seconds : 0; }
bool MovieDecoder::HasSound() const { return state_ && state_->audio; }

bool MovieDecoder::NextFrame(MovieFrame& out) {
    if (!state_) return false;
    State& s = *state_;
    if (s.have_first_picture) {
        s.have_first_picture = false;
        out = std::move(s.first_picture);
        return true;
    }
    return s.NextPicture(out);
}

size_t MovieDecoder::ReadSound(std::vector<int16_t>& out, size_t frames) {
    if (!state_) return 0;
    State& s = *state_;
    size_t done = 0;
    while (done < frames) {
        if (s.silence_frames > 0) {
            size_t run = size_t(std::min<int64_t>(s.silence_frames, int64_t(frames - done)));
            out.insert(out.end(), run * 2, int16_t(0));
            s.silence_frames -= int64_t(run);
            done += run;
        } else if (!s.pcm.empty()) {
            size_t run = std::min(s.pcm.size() / 2, frames - done);
            out.insert(out.end(), s.pcm.begin(), s.pcm.begin() + ptrdiff_t(run) * 2);
            s.pcm.erase(s.pcm.begin(), s.pcm.begin() + ptrdiff_t(run) * 2);
            done += run;
        } else if (!s.DecodeSound()) {
            break;
        }
    }
    return done;
}

bool MovieDecoder::SoundEnded() const {
    return !state_ || (state_->silence_frames == 0 && state_->pcm.empty() && (!state_->audio || state_->audio_done));
}

}  // namespace kit
