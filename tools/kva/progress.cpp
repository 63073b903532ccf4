/*
 * Draws a single progress line that overwrites itself on a terminal. Update records the bytes done
 * and calls Draw only once the delay has passed and the redraw interval is over; Finish draws a
 * last time and ends the line. A descriptor of -1 turns all drawing off, while the counts are
 * still kept.
 */
#include "tools/kva/progress.h"

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <utility>

namespace {

// Redraws at most this often, so the line is readable and costs nothing.
constexpr double RedrawInterval = 0.25;

double SteadySeconds() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

void WriteAll(int fd, const std::string& text) {
    size_t done = 0;
    while (done < text.size()) {
        const ssize_t wrote = write(fd, text.data() + done, text.size() - done);
        if (wrote <= 0) return;  // progress is a courtesy; a failed write is dropped
        done += static_cast<size_t>(wrote);
    }
}

}  // namespace

Progress::Progress(std::string label, uint64_t total, bool quiet)
    : Progress(quiet || !isatty(STDERR_FILENO) ? -1 : STDERR_FILENO, std::move(label), total, ProgressDelay(),
               SteadySeconds) {}

// start_ calls the member now_, since the parameter has been moved from; this relies on now_ being
// declared before start_.
Progress::Progress(int fd, std::string label, uint64_t total, double delay, std::function<double()> now)
    : fd_(fd >= 0 && isatty(fd) ? fd : -1), label_(std::move(label)), total_(total), delay_(delay),
      now_(std::move(now)), start_(now_()) {}

void Progress::Update(uint64_t done) {
    done_ = done;
    if (fd_ < 0) return;
    const double now = now_();
    if (now - start_ < delay_) return;
    if (last_drawn_ >= 0 && now - last_drawn_ < RedrawInterval) return;
    Draw(now);
}

void Progress::Finish() {
    if (fd_ < 0 || last_drawn_ < 0) return;
    Draw(now_());
    WriteAll(fd_, "\n");
    // Makes a second Finish do nothing, such as the one from the destructor.
    fd_ = -1;
}

void Progress::Draw(double now) {
    last_drawn_ = now;
    const double elapsed = now - start_;
    std::string line = "\r" + label_ + ": " + ByteCount(done_) + " of " + ByteCount(total_);
    // 50 of 200 bytes gives 25%. A total of 0 leaves the percentage out and avoids dividing by
    // zero.
    if (total_ > 0) line += " (" + std::to_string(done_ * 100 / total_) + "%)";
    if (elapsed > 0) line += ", " + ByteCount(static_cast<uint64_t>(static_cast<double>(done_) / elapsed)) + "/s";
    WriteAll(fd_, line + "\x1b[K");  // clears what a longer line left behind
}

double ProgressDelay() {
    if (const char* text = getenv("KVA_PROGRESS_AFTER")) {
        char* end = nullptr;
        const double seconds = strtod(text, &end);
        // The whole text must be a number of at least 0; "2s" or "-1" falls back to 1 second.
        if (end != text && *end == '\0' && seconds >= 0) return seconds;
    }
    return 1.0;
}

std::string ByteCount(uint64_t bytes) {
    const char* units[] = {"kB", "MB", "GB", "TB"};
    if (bytes < 1000) return std::to_string(bytes) + " B";
    double value = static_cast<double>(bytes) / 1000;
    size_t unit = 0;
    // 1500000 bytes start as 1500 kB and become "1.5 MB". The unit stops at TB, so larger values
    // just grow.
    while (value >= 1000 && unit + 1 < std::size(units)) {
        value /= 1000;
        ++unit;
    }
    char text[32];
    snprintf(text, sizeof text, "%.1f %s", value, units[unit]);
    return text;
}
