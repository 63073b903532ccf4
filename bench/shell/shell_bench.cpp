// One frame of the shell at work, the presentation of a frame, and the
// frame rate of the headless runner's empty loop.
#include <unistd.h>

#include <cstdlib>
#include <cstring>

#include <benchmark/benchmark.h>

#include "platform/kit_headless.h"
#include "platform/kit_input.h"
#include "platform/kit_window.h"
#include "match/match.h"
#include "shell/shell.h"

namespace {

// Uploading the back buffer and presenting it through SDL's renderer on the
// dummy video driver (software rendering, no vertical blank to wait for).
// Registered first: the headless drive, once chosen, stays for the process.
void BM_PresentDummyVideo(benchmark::State& state) {
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    KitSetWindowMode(1);
    KitSetWindowTitle("tessel present benchmark");
    KitSetLogFile(0);
    if (KitStart() != 0) {
        state.SkipWithError("no dummy video");
        return;
    }
    for (auto _ : state) KitFlip();
    KitStop();
}
BENCHMARK(BM_PresentDummyVideo)->Unit(benchmark::kMicrosecond);

// Runs in the build folder, where the generated media are (when they were
// built; without them the steps draw less).
void StartHeadless() {
    if (chdir(TESSEL_BUILD_DIR) != 0) std::abort();
    KitUseHeadless(KitHeadlessOptions{});
    KitSetLogFile(0);
    KitStart();
    LoadAssets();
}

// The frame loop's work for one frame, with the step of `scene`.
void OneFrame(void (*step)()) {
    KitFlip();
    KitClearScreen();
    UpdateKeyHold();
    BeginFrame();
    step();
}

void BM_TitleFrame(benchmark::State& state) {
    StartHeadless();
    shell = ShellState{};
    shell.scene = Title;
    for (int i = 0; i < 120; ++i) OneFrame(StepTitle);   // past the fade-in
    for (auto _ : state) OneFrame(StepTitle);
    KitStop();
}
BENCHMARK(BM_TitleFrame)->Unit(benchmark::kMicrosecond);

void BM_MatchFrame(benchmark::State& state) {
    StartHeadless();
    shell = ShellState{};
    shell.scene = Match;
    for (int i = 0; i < 300; ++i) OneFrame(StepMatch);   // loaded and faded in
    // The ball in play: serve and keep moving.
    KitHeadlessSetKey(KitKeyA, 1);
    for (auto _ : state) OneFrame(StepMatch);
    KitHeadlessSetKey(KitKeyA, 0);
    KitStop();
}
BENCHMARK(BM_MatchFrame)->Unit(benchmark::kMicrosecond);

// The runner's empty loop: GameMain on the headless drive with a scene that
// has no step, for 2000 frame bodies per iteration.
constexpr int kLoopFrames = 2000;
void StopAfterLoopFrames(int frame) {
    if (frame >= kLoopFrames) KitHeadlessRequestQuit();
}

void BM_EmptyLoopFrames(benchmark::State& state) {
    char previous[4096];
    if (!getcwd(previous, sizeof previous)) return;
    char pattern[] = "/tmp/tessel-bench-XXXXXX";
    if (!mkdtemp(pattern) || chdir(pattern) != 0) return;
    for (auto _ : state) {
        KitUseHeadless(KitHeadlessOptions{});
        shell = ShellState{};
        shell.scene = 7;
        std::memset(KeyHold, 0, sizeof KeyHold);
        frame_count = 0;
        window_start = 0;
        frame_observer = StopAfterLoopFrames;
        GameMain();
    }
    frame_observer = nullptr;
    state.SetItemsProcessed(state.iterations() * kLoopFrames);
    state.counters["frames_per_second"] =
        benchmark::Counter(static_cast<double>(state.iterations() * kLoopFrames), benchmark::Counter::kIsRate);
    unlink("Data.dat");
    if (chdir(previous) != 0) return;
    rmdir(pattern);
}
BENCHMARK(BM_EmptyLoopFrames)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
