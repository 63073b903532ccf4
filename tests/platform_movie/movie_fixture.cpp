/*
 * Encodes solid-colour pictures and an optional 440 Hz tone into an ASF file in a single pass.
 * WriteTestMovie opens the encoders first, then the file and its header, because the header needs
 * the finished stream parameters. After each picture it adds sound up to that picture's end, so
 * the two streams advance together. Drain carries the packets of both encoders to the muxer.
 */
#include "movie_fixture.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libswscale/swscale.h>
}

#include <cmath>

namespace fixtures {
namespace {

// A null frame starts the flush, which brings out packets the encoder held back. No packet after a
// frame is normal and still counts as success; only a refused frame returns false.
bool Drain(AVCodecContext* codec, AVStream* stream, AVFormatContext* out, AVFrame* frame) {
    if (avcodec_send_frame(codec, frame) < 0) return false;
    AVPacket* packet = av_packet_alloc();
    while (avcodec_receive_packet(codec, packet) == 0) {
        // The muxer may replace the stream's time base when the header is written, so timestamps
        // are converted: picture 3 at 10 fps becomes 300 in a millisecond base.
        av_packet_rescale_ts(packet, codec->time_base, stream->time_base);
        packet->stream_index = stream->index;
        // This call takes over the packet's data and leaves the packet blank, so the loop can
        // reuse it.
        av_interleaved_write_frame(out, packet);
    }
    av_packet_free(&packet);
    return true;
}

}  // namespace

bool WriteTestMovie(const std::string& path, const MovieSpec& spec) {
    AVFormatContext* out = nullptr;
    if (avformat_alloc_output_context2(&out, nullptr, "asf", path.c_str()) < 0) return false;
    const AVCodec* vcodec = avcodec_find_encoder(AV_CODEC_ID_WMV2);
    const AVCodec* acodec = avcodec_find_encoder(AV_CODEC_ID_WMAV2);
    // Both encoders are required, even for a movie without sound.
    if (!vcodec || !acodec) return false;

    AVStream* vstream = avformat_new_stream(out, nullptr);
    AVCodecContext* video = avcodec_alloc_context3(vcodec);
    video->width = spec.width;
    video->height = spec.height;
    video->pix_fmt = AV_PIX_FMT_YUV420P;
    video->time_base = AVRational{1, spec.fps};
    video->framerate = AVRational{spec.fps, 1};
    video->gop_size = 5;
    video->bit_rate = 2'000'000;
    // Holds the quantiser fixed at 2, given in lambda units, which keeps the colours close to the
    // requested ones.
    video->flags |= AV_CODEC_FLAG_QSCALE;
    video->global_quality = FF_QP2LAMBDA * 2;
    // Must be set before the encoder opens, since the codec headers then go to the extradata
    // copied into the stream.
    if (out->oformat->flags & AVFMT_GLOBALHEADER) video->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    if (avcodec_open2(video, vcodec, nullptr) < 0) return false;
    avcodec_parameters_from_context(vstream->codecpar, video);
    vstream->time_base = video->time_base;

    AVStream* astream = nullptr;
    AVCodecContext* audio = nullptr;
    if (spec.with_sound) {
        astream = avformat_new_stream(out, nullptr);
        audio = avcodec_alloc_context3(acodec);
        audio->sample_fmt = AV_SAMPLE_FMT_FLTP;
        audio->sample_rate = 22050;
        av_channel_layout_default(&audio->ch_layout, 2);
        audio->bit_rate = 64000;
        audio->time_base = AVRational{1, 22050};
        if (out->oformat->flags & AVFMT_GLOBALHEADER) audio->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
        if (avcodec_open2(audio, acodec, nullptr) < 0) return false;
        avcodec_parameters_from_context(astream->codecpar, audio);
        astream->time_base = audio->time_base;
    }

    if (avio_open(&out->pb, path.c_str(), AVIO_FLAG_WRITE) < 0) return false;
    if (avformat_write_header(out, nullptr) < 0) return false;

    // Video: each frame one solid colour, converted to YUV by swscale.
    AVFrame* yuv = av_frame_alloc();
    yuv->format = video->pix_fmt;
    yuv->width = spec.width;
    yuv->height = spec.height;
    av_frame_get_buffer(yuv, 0);
    SwsContext* sws = sws_getContext(spec.width, spec.height, AV_PIX_FMT_RGB24, spec.width, spec.height,
                                     AV_PIX_FMT_YUV420P, SWS_POINT, nullptr, nullptr, nullptr);
    std::vector<uint8_t> rgb(size_t(spec.width) * spec.height * 3);
    // In samples per channel: 12 pictures at 10 fps give 12 * 22050 / 10 = 26460.
    const int64_t audio_total = spec.with_sound ? int64_t(spec.colours.size()) * 22050 / spec.fps : 0;
    int64_t audio_done = 0;
    for (size_t i = 0; i < spec.colours.size(); ++i) {
        for (size_t p = 0; p < rgb.size(); p += 3)
            for (int c = 0; c < 3; ++c) rgb[p + c] = spec.colours[i][c];
        const uint8_t* src[] = {rgb.data()};
        int src_stride[] = {spec.width * 3};
        // The encoder may still hold the previous picture's buffer, which must not be overwritten.
        av_frame_make_writable(yuv);
        sws_scale(sws, src, src_stride, 0, spec.height, yuv->data, yuv->linesize);
        yuv->pts = int64_t(i);
        Drain(video, vstream, out, yuv);
        // Sound up to the end of this frame.
        while (audio && audio_done < std::min(audio_total, int64_t(i + 1) * 22050 / spec.fps)) {
            AVFrame* a = av_frame_alloc();
            a->format = audio->sample_fmt;
            // Blocks are always full, so sound can run past the target: with 1024-sample blocks,
            // 26460 samples take 26 blocks, or 26624.
            a->nb_samples = audio->frame_size;
            av_channel_layout_copy(&a->ch_layout, &audio->ch_layout);
            a->sample_rate = audio->sample_rate;
            av_frame_get_buffer(a, 0);
            for (int s = 0; s < a->nb_samples; ++s) {
                // Counting from audio_done keeps the sine's phase continuous across blocks.
                float v = 0.4f * float(std::sin(2 * M_PI * 440 * double(audio_done + s) / 22050));
                reinterpret_cast<float*>(a->data[0])[s] = v;
                reinterpret_cast<float*>(a->data[1])[s] = v;
            }
            a->pts = audio_done;
            audio_done += a->nb_samples;
            Drain(audio, astream, out, a);
            av_frame_free(&a);
        }
    }
    // Both encoders are flushed before the trailer, after which no packet can be written.
    Drain(video, vstream, out, nullptr);
    if (audio) Drain(audio, astream, out, nullptr);
    av_write_trailer(out);
    sws_freeContext(sws);
    av_frame_free(&yuv);
    avcodec_free_context(&video);
    avcodec_free_context(&audio);
    avio_closep(&out->pb);
    avformat_free_context(out);
    return true;
}

}  // namespace fixtures
