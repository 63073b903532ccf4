// The headless runner: the game's own GameMain on the kit's headless drive,
// fed by a script and watched frame by frame through the shell's observer.
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/kit_headless.h"
#include "platform/kit_time.h"
#include "runner.h"
#include "tessel_version.h"
#include "shell/shell.h"

namespace {

// Ten minutes of virtual time: longer than any movie of the game.
constexpr int kModalFlipLimit = 10 * 60 * 60;

// State shared by main and ObserveFrame, which receives nothing but a frame number. `next_event`
// only moves forward, so `script` must be sorted by frame, as ParseScript leaves it.
struct Run {
    RunnerOptions options;
    std::vector<ScriptEvent> script;
    size_t next_event = 0;
    FILE* trace = nullptr;
    long frames_run = 0;
};
Run run;

// Puts the script's input for `frame` in place before that frame's key poll.
void ApplyScript(int frame) {
    KitHeadlessSetFrame(frame);
    while (run.next_event < run.script.size() && run.script[run.next_event].frame <= frame) {
        const ScriptEvent& event = run.script[run.next_event++];
        // An event whose frame has already passed is consumed without effect instead of firing
        // late.
        if (event.frame < frame) continue;
        switch (event.kind) {
        case ScriptEvent::Down: KitHeadlessSetKey(event.key, 1); break;
        case ScriptEvent::Up: KitHeadlessSetKey(event.key, 0); break;
        case ScriptEvent::Type: KitHeadlessTypeText(event.text.c_str()); break;
        case ScriptEvent::PadDown: KitHeadlessSetPadButton(event.key, 1); break;
        case ScriptEvent::PadUp: KitHeadlessSetPadButton(event.key, 0); break;
        case ScriptEvent::PadAxis: KitHeadlessSetPadAxis(event.key, event.value); break;
        }
    }
}

// Runs after a frame body: a call with 5 records and dumps frame 5, then sets up the input for
// frame 6. The dump and trace come first so that they show the frame before any new input is
// applied.
void ObserveFrame(int frame) {
    run.frames_run = frame;
    if (run.trace) WriteTraceLine(run.trace, frame);
    if (run.options.dump_at.count(frame)) {
        char path[4096];
        std::snprintf(path, sizeof path, "%s/frame-%06d.png", run.options.dump_dir.c_str(), frame);
        if (KitWriteBackBufferPng(path) != 0) std::fprintf(stderr, "tessel-headless: cannot write %s\n", path);
    }
    // The limit counts finished frames, so --frames 3 asks to quit once body 3 has run. A negative
    // limit means none.
    if (run.options.frames >= 0 && frame >= run.options.frames) KitHeadlessRequestQuit();
    ApplyScript(frame + 1);
}

void PrintUsage(FILE* out) {
    std::fputs("usage: tessel-headless [--answer yes|no|cancel] [--seed N] [--frames N]\n"
               "       [--script FILE] [--dump DIR --dump-at LIST] [--trace FILE]\n"
               "       [--sound-log FILE] [--audio-out FILE.wav] [--frames-per-second]\n"
               "       [--replay FILE [--verify]]\n"
               "       tessel-headless --help | --version\n",
               out);
}

int Usage(const std::string& error) {
    std::fprintf(stderr, "tessel-headless: %s\n", error.c_str());
    PrintUsage(stderr);
    return 2;
}

FILE* OpenOutput(const std::string& path, std::string& error) {
    // A null result alone is not a failure, because an output that was not asked for also gives
    // null. Callers have to look at `error`.
    if (path.empty()) return nullptr;
    FILE* file = std::fopen(path.c_str(), "w");
    if (!file) error = "cannot write " + path;
    return file;
}

}  // namespace

// Sets up in a fixed order: options, script, dump folder, replay, output files, headless drive,
// first input, observer, and then the game. Failures before the game starts return 2; after that
// the result comes from GameMain and, with --verify, the verdict.
int main(int argc, char** argv) {
    // Asking for help or the version is not an error, wherever it stands.
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) {
            PrintUsage(stdout);
            return 0;
        }
        if (std::strcmp(argv[i], "--version") == 0) {
            std::printf("tessel-headless %s\n", TESSEL_VERSION);
            return 0;
        }
    }
    std::string error;
    if (!ParseOptions(argc, argv, run.options, error)) return Usage(error);
    if (!run.options.script_path.empty() && !ParseScript(run.options.script_path, run.script, error))
        return Usage(error);
    if (!run.options.dump_dir.empty()) {
        std::error_code failed;
        std::filesystem::create_directories(run.options.dump_dir, failed);
        if (failed) return Usage("cannot make the folder " + run.options.dump_dir);
    }
    // The replay is loaded before the outputs are opened, so a replay that fails to load does not
    // empty an existing trace or sound log.
    if (!run.options.replay_path.empty()) {
        char why[256];
        if (LoadReplay(run.options.replay_path.c_str(), why, sizeof why) != 0) {
            std::printf("replay %s: %s\n", run.options.replay_path.c_str(), why);
            return 2;
        }
    }
    run.trace = OpenOutput(run.options.trace_path, error);
    if (!error.empty()) return Usage(error);
    FILE* sound_log = OpenOutput(run.options.sound_log_path, error);
    if (!error.empty()) return Usage(error);

    KitHeadlessOptions headless;
    headless.answer = run.options.answer;
    headless.sound_log = sound_log;
    // This pointer refers to a string inside the global `run`, so it stays valid for the whole
    // game.
    headless.audio_out = run.options.audio_out_path.empty() ? nullptr : run.options.audio_out_path.c_str();
    KitUseHeadless(headless);
    // A prompt the script never answers would otherwise wait for ever.
    KitHeadlessSetModalFlipLimit(kModalFlipLimit);
    if (run.options.has_seed) KitSeedRandom(run.options.seed);
    // ObserveFrame checks the limit only after a frame has run, so a limit of 0 has to be
    // requested before the game starts.
    if (run.options.frames == 0) KitHeadlessRequestQuit();
    // One virtual pad is plugged in for the whole run of a script that uses one.
    if (ScriptUsesPad(run.script)) KitHeadlessConnectPad();
    // The observer always prepares the frame after the one it saw, so nothing else would apply the
    // input of frame 1.
    ApplyScript(1);
    frame_observer = ObserveFrame;

    auto started = std::chrono::steady_clock::now();
    int result = GameMain();
    double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();

    // ObserveFrame writes to the trace during GameMain, so it can be closed only once the game has
    // returned.
    if (run.trace) std::fclose(run.trace);
    if (sound_log) std::fclose(sound_log);
    if (run.options.verify) {
        std::string line;
        const bool held = ReplayVerdictLine(run.options.replay_path, line);
        std::printf("%s\n", line.c_str());
        // A failing verdict turns only a result of 0 into 1; an error code from the game itself is
        // kept.
        if (result == 0 && !held) result = 1;
    }
    // `frames_run` holds the last frame number observed, which equals the count because frames are
    // numbered from 1.
    if (run.options.print_fps)
        std::printf("%.1f frames per second (%ld frames in %.3f s)\n",
                    seconds > 0 ? run.frames_run / seconds : 0.0, run.frames_run, seconds);
    return result;
}
