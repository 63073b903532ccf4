// Key-hold counters: consecutive frames each key has been down.
#include <climits>

#include "platform/kit_input.h"
#include "shell/shell.h"

int KeyHold[256];

void UpdateKeyHold() {
    char state[256] = {};
    KitGetKeyState(state);
    for (int code = 0; code < 256; ++code) {
        // Saturates instead of overflowing after a year and more of holding.
        if (state[code]) KeyHold[code] += KeyHold[code] < INT_MAX;
        else KeyHold[code] = 0;
    }
}
