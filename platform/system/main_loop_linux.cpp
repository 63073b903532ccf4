// The frame loop's waits on a Linux desktop: the thread sleeps.
#include <time.h>

#include <chrono>
#include <cstdint>
#include <thread>

#include "platform/system/main_loop.h"

namespace kit {

int64_t MonotonicMs() {
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<int64_t>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

void WaitMs(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

}  // namespace kit
