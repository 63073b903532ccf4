// Modal one-line text entry and number entry, each with its own flip loop.
#pragma once

// 1 confirmed, 2 cancelled (buffer untouched), -1 window closed.
int KitInputLine(int x, int y, int max_bytes, char* buffer, int cancel_allowed);
// The number typed, max + 1 when cancelled, min - 1 when the window closed.
int KitInputNumber(int x, int y, int max, int min, int cancel_allowed);
