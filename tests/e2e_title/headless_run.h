// Drives the game through the headless runner in a fresh directory and reads
// back what it left: the frame trace, the sound log, dumped frames and the
// save file.
#pragma once
#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "shell/shell.h"

struct TraceLine {
    std::map<std::string, std::string> fields;
    int Int(const std::string& key) const;
    float Float(const std::string& key) const;
    const std::string& Text(const std::string& key) const;
};

struct SoundOp {
    int frame = 0;
    std::string op;
    std::string subject;   // a path or a handle
    std::string value;     // the volume of a volume operation, else empty
};

struct Frame {
    int width = 0, height = 0;
    std::vector<uint8_t> rgb;
    const uint8_t* At(int x, int y) const { return &rgb[3 * (y * width + x)]; }
};

enum class Hue { Red, White, Cyan };

// Pixels of the given hue inside [x0, x1) x [y0, y1).
int CountHue(const Frame& frame, Hue hue, int x0, int y0, int x1, int y1);

class HeadlessRun {
public:
    HeadlessRun();   // a fresh directory with the media folder linked in
    ~HeadlessRun();
    HeadlessRun(const HeadlessRun&) = delete;
    HeadlessRun& operator=(const HeadlessRun&) = delete;

    const std::filesystem::path& Dir() const { return dir_; }
    void WriteSave(const SaveRecord& record);
    bool ReadSave(SaveRecord& record) const;   // false unless exactly one record
    // Script lines as the runner reads them, e.g. "500 tap F4".
    void Script(const std::vector<std::string>& lines);

    // The locale variables of the runs (LANGUAGE, LC_ALL, LC_MESSAGES,
    // LANG), as "NAME=value"; by default none is set, whatever the test's
    // own environment holds, so that the game's texts show as written.
    void Locale(const std::vector<std::string>& variables) { locale_ = variables; }

    // Runs `frames` frame bodies; returns the runner's exit status.
    int Run(int frames, const std::string& dump_at = "");

    std::vector<TraceLine> trace;   // trace[i] is frame body i + 1
    std::vector<SoundOp> sounds;   // the start-up's loads carry frame 1
    const TraceLine& At(int frame) const { return trace.at(frame - 1); }
    std::vector<SoundOp> SoundsAt(int frame, const std::string& op) const;
    std::vector<SoundOp> SoundsOf(const std::string& op) const;
    Frame LoadFrame(int frame) const;
    std::string Output() const;   // the runner's stdout and stderr

private:
    std::filesystem::path dir_;
    bool have_script_ = false;
    std::vector<std::string> locale_;
};

// An 8-bit PNG as RGB bytes (throws when it cannot be read).
Frame ReadFramePng(const std::filesystem::path& path);

SaveRecord DefaultSave();   // speed 4, CPU level 3, counter 1, all else 0
bool MediaAvailable();
