// Decoding a 60-second Ogg Vorbis music loop whole, as a load does, and
// mixing one frame (1/60 s) of output with the game's worst case playing.
#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "audio_fixtures.h"
#include "platform/audio/audio_mixer.h"
#include "platform/audio/decode_audio.h"

namespace {

// Music-like content: a chord with a slow tremolo, so the encoder has work.
std::vector<int16_t> Music(int rate, size_t frames) {
    std::vector<int16_t> out(frames * 2);
    for (size_t f = 0; f < frames; ++f) {
        double t = double(f) / rate;
        double v = 0.25 * std::sin(2 * M_PI * 220 * t) + 0.2 * std::sin(2 * M_PI * 277.2 * t) +
                   0.15 * std::sin(2 * M_PI * 329.6 * t) * (0.5 + 0.5 * std::sin(2 * M_PI * 0.5 * t));
        out[2 * f] = int16_t(v * 32767);
        out[2 * f + 1] = int16_t(v * 0.8 * 32767);
    }
    return out;
}

const fixtures::Bytes& SixtySecondLoop() {
    static const fixtures::Bytes file = fixtures::OggVorbis(44100, 2, Music(44100, 60 * 44100));
    return file;
}

void BM_DecodeVorbis60s(benchmark::State& state) {
    const fixtures::Bytes& file = SixtySecondLoop();
    for (auto _ : state) {
        kit::DecodedAudio out;
        bool ok = kit::DecodeVorbis(file, out);
        benchmark::DoNotOptimize(ok);
        benchmark::DoNotOptimize(out.samples.data());
    }
    state.counters["file_KiB"] = double(file.size()) / 1024;
}
BENCHMARK(BM_DecodeVorbis60s)->Unit(benchmark::kMillisecond);

// Decode plus conversion to the mixer's format: the whole of a sound load.
void BM_LoadVorbis60s(benchmark::State& state) {
    const fixtures::Bytes& file = SixtySecondLoop();
    for (auto _ : state) {
        kit::DecodedAudio out;
        kit::DecodeAudioFile(file, out);
        auto clip = kit::ToStereoAtRate(std::move(out), kit::MixerRate);
        benchmark::DoNotOptimize(clip.data());
    }
}
BENCHMARK(BM_LoadVorbis60s)->Unit(benchmark::kMillisecond);

// Music looping plus the five effects with all three voices busy (one at
// reduced volume, so both mixing paths run), and one sound played from a file.
void BM_MixOneFrame(benchmark::State& state) {
    kit::AudioMixer mixer;
    int music = mixer.AddSound(Music(44100, 60 * 44100), 3);
    mixer.Play(music, true);
    mixer.SetVolume(music, 128);
    for (int i = 0; i < 6; ++i) {
        int effect = mixer.AddSound(Music(44100, 10 * 44100), 3);
        for (int v = 0; v < (i < 5 ? 3 : 1); ++v) mixer.Play(effect, true);
    }
    std::vector<int16_t> out(735 * 2);
    for (auto _ : state) {
        mixer.Mix(out.data(), 735);
        benchmark::DoNotOptimize(out.data());
    }
    state.counters["voices"] = 1 + 5 * 3 + 1;
}
BENCHMARK(BM_MixOneFrame)->Unit(benchmark::kMicrosecond);

void BM_MixOneFrameIdle(benchmark::State& state) {
    kit::AudioMixer mixer;
    std::vector<int16_t> out(735 * 2);
    for (auto _ : state) {
        mixer.Mix(out.data(), 735);
        benchmark::DoNotOptimize(out.data());
    }
}
BENCHMARK(BM_MixOneFrameIdle)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
