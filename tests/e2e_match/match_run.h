// Runs the game through the headless runner in a fresh directory and reads
// back its trace, sound log, dumped frames and save file.
#pragma once
#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "shell/shell.h"

struct TraceFrame {
    std::map<std::string, std::string> fields;
    bool Has(const std::string& key) const { return fields.count(key) != 0; }
    int Int(const std::string& key) const;
    double Number(const std::string& key) const;
    const std::string& Text(const std::string& key) const;
    std::string Line() const;   // every field but the frame number, for comparing frames
};

struct SoundLine {
    int frame;
    std::string op, subject;
};

struct Picture {
    int width = 0, height = 0;
    std::vector<uint8_t> rgb;
    const uint8_t* At(int x, int y) const { return &rgb[3 * (y * width + x)]; }
    // Pixels in [x0, x1) x [y0, y1) that are not black.
    int Lit(int x0, int y0, int x1, int y1) const;
    // Pixels there whose channel c (0 red, 1 green, 2 blue) is bright while
    // the other two stay low: the panel's tinted digits.
    int Tinted(int channel, int x0, int y0, int x1, int y1) const;
};

class MatchRun {
public:
    explicit MatchRun(bool with_media = true);
    ~MatchRun();
    MatchRun(const MatchRun&) = delete;
    MatchRun& operator=(const MatchRun&) = delete;

    const std::filesystem::path& Dir() const { return dir_; }
    void WriteFile(const std::string& name, const std::string& bytes) const;
    std::string ReadFile(const std::string& name) const;
    void Script(const std::vector<std::string>& lines);
    // More runner options for the next runs, e.g. "--audio-out out.wav".
    void Options(const std::string& options) { options_ = options; }
    // Runs `frames` frame bodies; the runner's exit status.
    int Run(long frames, const std::string& dump_at = "", unsigned seed = 1);

    std::vector<TraceFrame> trace;   // trace[i] is frame i + 1
    std::vector<SoundLine> sounds;
    const TraceFrame& At(int frame) const { return trace.at(frame - 1); }
    // First frame from `from` on whose field equals value; 0 when none.
    int FirstFrame(const std::string& key, const std::string& value, int from = 1) const;
    std::vector<SoundLine> Sounds(const std::string& op, const std::string& subject = "") const;
    Picture Frame(int frame) const;
    std::string Output() const;

private:
    std::filesystem::path dir_;
    std::string options_;
};

bool MediaPresent();
SaveRecord ReadSave(const std::filesystem::path& path, bool* whole);

// Frames of the way in: the title's Waiting step takes keys from here on, and
// Space pressed there starts the match's Loading phase 61 frames later.
constexpr int TitleWaitingFrame = 486;
