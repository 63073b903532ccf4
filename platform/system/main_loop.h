// Inside the system subsystem: how the frame loop waits on this kind of
// system. A desktop blocks the thread (main_loop_linux.cpp); a system whose
// main loop is driven from outside gives control back while it waits.
#pragma once
#include <cstdint>

namespace kit {

// Milliseconds of a clock that never goes back.
int64_t MonotonicMs();
// Waits until MonotonicMs reads `ms` more than now (ms > 0): between ms - 1
// and ms milliseconds of real time, ending on the clock's tick.
void WaitMs(int ms);

#if defined(__EMSCRIPTEN__)
// In a page the start-up question is the page's first screen, answered
// before the game starts: Yes (play in the page) or Cancel (leave).
int PageStartAnswer();
#endif

}  // namespace kit
