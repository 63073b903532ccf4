/*
 * Times the media generators separately, then the writing of a complete media folder. Each
 * generator's result goes to DoNotOptimize, so the compiler cannot drop the work being timed. The
 * folder benchmark makes its pictures first and works in a temporary directory that it removes
 * afterwards.
 */
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <filesystem>
#include <string>

#include "tools/mediagen/media_writer.h"
#include "tools/mediagen/pictures.h"
#include "tools/mediagen/sequencer.h"
#include "tools/mediagen/songs.h"
#include "tools/mediagen/sound_effects.h"
#include "tools/mediagen/staff_roll.h"

namespace {

void BM_AllPictures(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(mediagen::MakeAllPictures());
}
BENCHMARK(BM_AllPictures)->Unit(benchmark::kMillisecond);

void BM_SoundEffects(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(mediagen::MakeSoundEffects());
}
BENCHMARK(BM_SoundEffects)->Unit(benchmark::kMillisecond);

void BM_RenderTitleSong(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(mediagen::RenderSong(mediagen::TitleSong(), true));
}
BENCHMARK(BM_RenderTitleSong)->Unit(benchmark::kMillisecond);

void BM_RenderMatchSong(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(mediagen::RenderSong(mediagen::MatchSong(), true));
}
BENCHMARK(BM_RenderMatchSong)->Unit(benchmark::kMillisecond);

void BM_StaffRollFrame(benchmark::State& state) {
  int index = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(mediagen::StaffRollFrame(index));
    // Strides through the roll so the average covers frames far apart; with 100 frames the indices
    // would run 0, 37, 74, 11.
    index = (index + 37) % mediagen::StaffRollFrameCount();
  }
}
BENCHMARK(BM_StaffRollFrame)->Unit(benchmark::kMicrosecond);

// The whole folder, as the build makes it (both threads).
void BM_WholeMediaFolder(benchmark::State& state) {
  std::string pattern = (std::filesystem::temp_directory_path() / "tessel-mediagen-bench-XXXXXX").string();
  // mkdtemp replaces the X's in place, so pattern holds the real path from here on.
  if (!mkdtemp(pattern.data())) {
    state.SkipWithError("no temporary directory");
    return;
  }
  // Made before the loop, so the time excludes drawing the pictures.
  const auto pictures = mediagen::MakeAllPictures();
  for (auto _ : state) mediagen::WriteMediaFolder(std::filesystem::path(pattern) / "media", pictures);
  std::filesystem::remove_all(pattern);
}
// Wall-clock time, since the main thread's processor time would miss work on other threads.
BENCHMARK(BM_WholeMediaFolder)->Unit(benchmark::kMillisecond)->Iterations(2)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
