// Modal line and number prompts.
#include "platform/kit_prompt.h"

// Answers both prompts at once without asking: -1 for a line, one below the minimum for a number.
int KitInputLine(int x, int y, int max_bytes, char* buffer, int cancel_allowed) {
    (void)x, (void)y, (void)max_bytes, (void)buffer, (void)cancel_allowed;
    return -1;
}

int KitInputNumber(int x, int y, int max, int min, int cancel_allowed) {
    (void)x, (void)y, (void)max, (void)cancel_allowed;
    return min - 1;
}
