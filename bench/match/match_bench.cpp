#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "match/match.h"
#include "platform/kit_draw.h"
#include "platform/kit_headless.h"
#include "platform/kit_time.h"
#include "platform/kit_window.h"
#include "shell/shell.h"

namespace fs = std::filesystem;

namespace {

// A fresh directory with the media linked in, the kit started headless and
// the preloaded pictures and sounds in place, as at the game's start.
bool StartKit() {
    static bool started = false;
    if (started) return true;
    char pattern[] = "/tmp/tessel-match-bench-XXXXXX";
    if (!mkdtemp(pattern)) return false;
    if (fs::is_directory(TESSEL_MEDIA_DIR)) fs::create_directory_symlink(TESSEL_MEDIA_DIR, fs::path(pattern) / "media");
    fs::current_path(pattern);
    KitUseHeadless(KitHeadlessOptions{});
    if (KitStart() != 0 || KitSelectBackBuffer() != 0) return false;
    LoadAssets();
    KitSeedRandom(1);
    started = true;
    return true;
}

// A match in play: set up, served, blending as after the fade-in.
void StartRound() {
    SetupRound();
    KeyHold[0x1E] = 1;
    UpdatePlay();
    KeyHold[0x1E] = 0;
    shell.fade_level = 255;
    ApplyFade();
}

void Frame(benchmark::State& state, bool update, bool draw) {
    if (!StartKit()) {
        state.SkipWithError("the kit did not start");
        return;
    }
    if (images.frame < 0) state.SetLabel("no media: pictures draw nothing");
    StartRound();
    KeyHold[0x2D] = 1;   // the player's paddle keeps moving
    long rounds = 1;
    for (auto _ : state) {
        if (update && UpdatePlay() == 1) {
            state.PauseTiming();
            StartRound();
            ++rounds;
            state.ResumeTiming();
        }
        if (draw) DrawField();
        benchmark::DoNotOptimize(KitBackBufferPixels());
    }
    KeyHold[0x2D] = 0;
    state.counters["rounds"] = static_cast<double>(rounds);
}

void BM_MatchFrame(benchmark::State& state) { Frame(state, true, true); }
void BM_UpdatePlay(benchmark::State& state) { Frame(state, true, false); }
void BM_DrawField(benchmark::State& state) { Frame(state, false, true); }

}  // namespace

// The recording's share of a frame: what the frame loop adds around each
// match step while a match is recorded (the keys of the frame, and every
// 60th frame a hash of the match state), against the frame body itself.
void BM_RecordingAroundAFrame(benchmark::State& state) {
    if (!StartKit()) {
        state.SkipWithError("the kit did not start");
        return;
    }
    StartRound();
    shell.scene = Match;
    shell.sub_state = MatchPhase::Playing;
    long frame = 0;
    for (auto _ : state) {
        // A key changes every 8 frames, more often than a player's hands.
        KeyHold[0x2D] = (++frame & 8) ? 1 : 0;
        BeforeMatchStep();
        AfterMatchStep();
    }
    KeyHold[0x2D] = 0;
    state.SetLabel("goal frame>=100");
}

void BM_FrameBodyForRecording(benchmark::State& state) { Frame(state, true, true); }

BENCHMARK(BM_MatchFrame)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_RecordingAroundAFrame)->Name("MatchRecording/recording")->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FrameBodyForRecording)->Name("MatchRecording/ref:frame-UpdatePlay+DrawField")->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_UpdatePlay)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_DrawField)->Unit(benchmark::kMicrosecond);

BENCHMARK_MAIN();
