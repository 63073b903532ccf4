// A whole WAV load to the mixer's format (16-bit stereo, 44.1 kHz) for ten
// seconds of sound in several encodings: the kit's decoder beside SDL's
// loader with SDL's converter, and a copy of the result's size as the limit.
#include <SDL.h>
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "audio_fixtures.h"
#include "platform/audio/audio_mixer.h"
#include "platform/audio/decode_audio.h"

namespace {

// Both loader benchmarks take a Kind as their range argument, fetch the same prebuilt bytes
// through File, and repeat decoding and conversion in the timed loop. MakeFile synthesises those
// bytes from Tone, so no disk access enters the figures. Each result pointer goes to DoNotOptimize
// so that the work behind it can't be dropped as dead.
constexpr int Rate = 44100;
constexpr size_t Frames = 10 * Rate;

// The values index both KindNames and the vector in File, and the DenseRange calls run from Pcm16
// to Surround16. A new kind needs a name at the same position and must lie within those two ends.
enum Kind { Pcm16, Pcm24, Float32, ImaAdpcm, Surround16 };
const char* const KindNames[] = {"pcm16_stereo", "pcm24_stereo", "float32_stereo", "ima_stereo", "pcm16_5.1"};

// A tone per channel at -1 dBFS.
double Tone(size_t frame, int channel) {
    return 0.89 * std::sin(2 * M_PI * (300 + 170 * channel) * double(frame) / Rate);
}

fixtures::Bytes MakeFile(Kind kind) {
    const int channels = kind == Surround16 ? 6 : 2;
    fixtures::Bytes data;
    // Appends the low bytes of v in little-endian order, as WAV wants them: 0x123456 with 3 bytes
    // becomes 56 34 12.
    auto put = [&](uint64_t v, int bytes) {
        for (int i = 0; i < bytes; ++i) data.push_back(uint8_t(v >> (8 * i)));
    };
    if (kind == ImaAdpcm) {
        std::vector<int16_t> samples(Frames * 2);
        // Samples are interleaved, so i / 2 is the frame and i % 2 the channel: sample 5 is frame
        // 2, channel 1.
        for (size_t i = 0; i < samples.size(); ++i) samples[i] = int16_t(std::lround(Tone(i / 2, int(i % 2)) * 32767));
        std::vector<int16_t> ignored;
        return fixtures::WavImaAdpcm(Rate, 2, 2048, samples, ignored);
    }
    for (size_t f = 0; f < Frames; ++f)
        for (int c = 0; c < channels; ++c) {
            const double v = Tone(f, c);
            if (kind == Pcm24) {
                // Going through int32_t keeps the two's complement pattern of negative samples: -1
                // gives FF FF FF once put has taken the low three bytes.
                put(uint32_t(int32_t(std::lround(v * 8388607))), 3);
            } else if (kind == Float32) {
                float x = float(v);
                uint32_t bits;
                std::memcpy(&bits, &x, 4);
                put(bits, 4);
            } else {
                put(uint16_t(int16_t(std::lround(v * 32767))), 2);
            }
        }
    const int bits = kind == Pcm24 ? 24 : kind == Float32 ? 32 : 16;
    // In a WAV header, format tag 3 means IEEE float and 1 means integer PCM.
    return fixtures::WavOf(kind == Float32 ? 3 : 1, bits, Rate, channels, data);
}

const fixtures::Bytes& File(Kind kind) {
    // Built once, on the first call. The benchmarks call File before their loops, so this cost
    // stays out of the timing.
    static std::vector<fixtures::Bytes> files = [] {
        std::vector<fixtures::Bytes> all;
        for (int k = Pcm16; k <= Surround16; ++k) all.push_back(MakeFile(Kind(k)));
        return all;
    }();
    return files[kind];
}

void BM_WavLoadKit(benchmark::State& state) {
    const fixtures::Bytes& file = File(Kind(state.range(0)));
    for (auto _ : state) {
        kit::DecodedAudio out;
        if (!kit::DecodeAudioFile(file, out)) state.SkipWithError(out.error.c_str());
        auto clip = kit::ToStereoAtRate(std::move(out), kit::MixerRate);
        benchmark::DoNotOptimize(clip.data());
    }
    state.SetLabel(KindNames[state.range(0)]);
}

// SDL's fastest route to the same result: load from memory, one converter.
void BM_WavLoadSdl(benchmark::State& state) {
    const fixtures::Bytes& file = File(Kind(state.range(0)));
    for (auto _ : state) {
        SDL_AudioSpec spec;
        Uint8* buffer = nullptr;
        Uint32 length = 0;
        // The argument 1 makes SDL close the RWops itself, on failure too, so the break below
        // leaves nothing to free.
        if (!SDL_LoadWAV_RW(SDL_RWFromConstMem(file.data(), int(file.size())), 1, &spec, &buffer, &length)) {
            state.SkipWithError(SDL_GetError());
            break;
        }
        SDL_AudioCVT cvt;
        SDL_BuildAudioCVT(&cvt, spec.format, spec.channels, spec.freq, AUDIO_S16SYS, 2, kit::MixerRate);
        // SDL converts in place, and intermediate steps can need more room than the input. The
        // buffer must therefore hold length times len_mult bytes, not just the final size.
        std::vector<Uint8> converted(size_t(length) * size_t(cvt.len_mult));
        std::memcpy(converted.data(), buffer, length);
        SDL_FreeWAV(buffer);
        cvt.buf = converted.data();
        cvt.len = int(length);
        // When the source already has the target format, needed is 0 and the copied bytes are the
        // result.
        if (cvt.needed) SDL_ConvertAudio(&cvt);
        benchmark::DoNotOptimize(converted.data());
    }
    state.SetLabel(KindNames[state.range(0)]);
}

void BM_WavLoadCopyLimit(benchmark::State& state) {
    const std::vector<int16_t> result(Frames * 2, 1);
    for (auto _ : state) {
        std::vector<int16_t> copy(result.size());
        std::memcpy(copy.data(), result.data(), result.size() * 2);
        benchmark::DoNotOptimize(copy.data());
    }
}

BENCHMARK(BM_WavLoadKit)->DenseRange(Pcm16, Surround16)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WavLoadSdl)->DenseRange(Pcm16, Surround16)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WavLoadCopyLimit)->Unit(benchmark::kMillisecond);

}  // namespace
