// Progress of a long kva command on a terminal: one line on standard error,
// redrawn in place, with the bytes done, the total and the rate. Nothing is
// drawn when standard error is not a terminal, when asked to be quiet, or
// until the work has taken about a second, so short runs and scripts see no
// difference.
#pragma once
#include <cstdint>
#include <functional>
#include <string>

class Progress {
public:
    // On standard error, after ProgressDelay() seconds of the steady clock.
    Progress(std::string label, uint64_t total, bool quiet);
    // On `fd`, after `delay` seconds of `now` (seconds on any steady scale).
    Progress(int fd, std::string label, uint64_t total, double delay, std::function<double()> now);
    Progress(const Progress&) = delete;
    Progress& operator=(const Progress&) = delete;
    ~Progress() { Finish(); }

    void Update(uint64_t done);
    void set_total(uint64_t total) { total_ = total; }
    void Advance(uint64_t bytes) { Update(done_ + bytes); }
    // Draws the final figures and ends the line, if anything was drawn.
    void Finish();

private:
    void Draw(double now);

    int fd_;  // -1: draw nothing
    std::string label_;
    uint64_t total_;
    uint64_t done_ = 0;
    double delay_;
    std::function<double()> now_;
    double start_;
    double last_drawn_ = -1;  // below 0 until the first line
};

// Seconds before progress is shown: 1, or KVA_PROGRESS_AFTER when set to a
// number of seconds (0 shows it at once).
double ProgressDelay();

// "12.3 MB" and the like: bytes in decimal units.
std::string ByteCount(uint64_t bytes);
