// The headless runner's options, input script and trace.
#pragma once
#include <cstdio>
#include <set>
#include <string>
#include <vector>

struct ScriptEvent {
    enum Kind { Down, Up, Type, PadDown, PadUp, PadAxis } kind;
    int frame;          // frame body it is seen by, from 1
    int key;            // DirectInput code for Down and Up, KitPadButton or KitPadAxis for the pad
    std::string text;   // keystrokes for Type
    int value = 0;      // stick position for PadAxis
};

struct RunnerOptions {
    int answer = 0;                 // KitAnswer
    bool has_seed = false;
    unsigned seed = 0;
    long frames = -1;               // -1: no limit
    std::string script_path;
    std::string dump_dir;
    std::set<long> dump_at;
    std::string trace_path;
    std::string sound_log_path;
    std::string audio_out_path;
    bool print_fps = false;
    std::string replay_path;        // play this replay instead of the game's start
    bool verify = false;            // print the replay's verdict, exit 0 or 1
};

// Both return false after writing the reason (with the line) to `error`.
bool ParseOptions(int argc, char** argv, RunnerOptions& options, std::string& error);
bool ParseScript(const std::string& path, std::vector<ScriptEvent>& events, std::string& error);

// Key code of a key name (SPACE, F1, A, ...) or of a hex code (0x39); -1 if none.
int KeyCodeOfName(const std::string& name);
// Whether the script moves the virtual game pad.
bool ScriptUsesPad(const std::vector<ScriptEvent>& events);

// The verdict line of a replay's playback ("replay FILE: ..."); true when
// every check held.
bool ReplayVerdictLine(const std::string& path, std::string& line);

// One trace line for the frame body just run.
void WriteTraceLine(FILE* trace, int frame);
