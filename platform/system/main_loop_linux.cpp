// The frame loop's waits on a Linux desktop: the thread sleeps.
#include <time.h>

#include <cerrno>
#include <cstdint>

#include "platform/system/main_loop.h"

namespace kit {

int64_t MonotonicMs() {
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<int64_t>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

void WaitMs(int ms) {
    // Until the clock reads `ms` more than it reads now: callers count
    // whole milliseconds of MonotonicMs, so waking on its tick keeps their
    // schedule (the frame pacing's 16 and 17 ms) to the tick instead of
    // drifting by the fraction of a millisecond at which they asked.
    const int64_t due = (MonotonicMs() + ms) * 1000000;
    const timespec deadline{static_cast<time_t>(due / 1000000000), static_cast<long>(due % 1000000000)};
    while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &deadline, nullptr) == EINTR) {
    }
}

}  // namespace kit
