// Frame pacing: 60 frames a second, in windows of 60 frames re-anchored to
// the clock once a second.
#include "platform/kit_time.h"
#include "shell/shell.h"

int frame_count;
int window_start;

namespace {

// The longest slot of the schedule (1000 / 60 rounded up). Pacing never
// sleeps longer than this, whatever the clock did.
constexpr int kLongestSlotMs = 17;

// Milliseconds from `start` to `now` on the 31-bit clock, correct across
// its wrap from 2^31 - 1 to 0.
int ElapsedMs(int now, int start) {
    return static_cast<int>((static_cast<unsigned>(now) - static_cast<unsigned>(start)) & 0x7FFFFFFFu);
}

}  // namespace

void BeginFrame() {
    if (frame_count == 0) window_start = KitNowMs();
    if (frame_count == 60) {
        window_start = KitNowMs();
        frame_count = 0;
    }
    ++frame_count;
}

void WaitFrame() {
    int due = frame_count * 1000 / 60;
    int wait = due - ElapsedMs(KitNowMs(), window_start);
    if (wait > kLongestSlotMs) wait = kLongestSlotMs;
    if (wait > 0) KitSleepMs(wait);
}
