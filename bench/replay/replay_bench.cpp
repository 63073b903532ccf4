// How fast replays verify: the runner plays every replay of the corpus with
// --verify in a folder with the media, one process each as in `make test`.
// Reports frames per second over the whole corpus and the corpus's time
// (start-up, media loading and all), by the wall clock and by the processor
// time of the runners: on a shared machine the wall clock counts the waits
// for the processor too.
#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// The frames that a verify line reports ("replay X: 5,432 frames, ..."); -1
// when the replay did not verify.
long VerifiedFrames(const std::string& output) {
    const size_t colon = output.find(": ");
    if (colon == std::string::npos || output.find("checks hold") == std::string::npos) return -1;
    long frames = 0;
    for (size_t i = colon + 2; i < output.size() && output[i] != ' '; ++i)
        if (output[i] >= '0' && output[i] <= '9') frames = frames * 10 + (output[i] - '0');
    return frames;
}

// Processor time (user and system) of the finished child processes.
double ChildrenProcessorSeconds() {
    rusage usage{};
    getrusage(RUSAGE_CHILDREN, &usage);
    return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

void BM_VerifyCorpus(benchmark::State& state) {
    std::vector<fs::path> replays;
    for (const auto& entry : fs::directory_iterator(REPLAY_CORPUS_DIR))
        if (entry.path().extension() == ".trp") replays.push_back(entry.path());
    std::sort(replays.begin(), replays.end());
    if (replays.empty()) {
        state.SkipWithError("no replays in the corpus");
        return;
    }
    char pattern[] = "/tmp/tessel-replay-bench-XXXXXX";
    if (!mkdtemp(pattern)) {
        state.SkipWithError("no temporary folder");
        return;
    }
    const fs::path dir = pattern;
    if (fs::is_directory(TESSEL_MEDIA_DIR)) fs::create_directory_symlink(TESSEL_MEDIA_DIR, dir / "media");

    long frames = 0;
    double seconds = 0;
    const double cpu_before = ChildrenProcessorSeconds();
    for (auto _ : state) {
        const auto started = std::chrono::steady_clock::now();
        for (const fs::path& replay : replays) {
            const std::string command =
                "cd '" + dir.string() + "' && '" TESSEL_HEADLESS "' --replay '" + replay.string() + "' --verify";
            std::FILE* pipe = popen(command.c_str(), "r");
            std::string output;
            char buffer[512];
            while (pipe && std::fgets(buffer, sizeof buffer, pipe)) output += buffer;
            if (!pipe || pclose(pipe) != 0 || VerifiedFrames(output) < 0) {
                state.SkipWithError(("did not verify: " + replay.filename().string() + " " + output).c_str());
                break;
            }
            frames += VerifiedFrames(output);
        }
        const double took = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
        seconds += took;
        state.SetIterationTime(took);
    }
    fs::remove_all(dir);
    const double cpu = ChildrenProcessorSeconds() - cpu_before;
    state.counters["frames_per_cpu_second"] = cpu > 0 ? static_cast<double>(frames) / cpu : 0;
    state.counters["corpus_cpu_seconds"] = cpu / static_cast<double>(state.iterations());
    state.counters["frames_per_second"] = seconds > 0 ? static_cast<double>(frames) / seconds : 0;
    state.counters["corpus_seconds"] = seconds / static_cast<double>(state.iterations());
    state.counters["replays"] = static_cast<double>(replays.size());
    state.counters["frames"] = static_cast<double>(frames) / static_cast<double>(state.iterations());
}

}  // namespace

BENCHMARK(BM_VerifyCorpus)->UseManualTime()->Iterations(2)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
