// Bounds a test step that would wait forever if a regression let the code
// open a FIFO in blocking mode: when the time runs out, SIGALRM's default
// action ends the test program, so the test fails instead of holding ctest.
#pragma once
#include <unistd.h>

class HangGuard {
public:
    explicit HangGuard(unsigned seconds = 10) { alarm(seconds); }
    ~HangGuard() { alarm(0); }
    HangGuard(const HangGuard&) = delete;
    HangGuard& operator=(const HangGuard&) = delete;
};
