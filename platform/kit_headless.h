// The headless drive, chosen before KitStart by the runner and the tests: no
// window, no sound device, a virtual clock that KitSleepMs advances, and
// injected input.
#pragma once
#include <cstdint>
#include <cstdio>

#include "platform/kit_pad.h"

struct KitHeadlessOptions {
    int answer = 0;                // KitAnswer given to the start-up box
    FILE* sound_log = nullptr;     // one line per sound operation, or none
    const char* audio_out = nullptr;  // WAV file of the mixed output, or none
};

void KitUseHeadless(const KitHeadlessOptions& options);
bool KitIsHeadless();

// Frame number put into the sound log (the runner sets it before each frame).
void KitHeadlessSetFrame(int frame);
// Key state as KitGetKeyState will report it from now on.
void KitHeadlessSetKey(int key_code, int down);
// Connects the one virtual game pad; until then pad input is ignored.
void KitHeadlessConnectPad();
// The virtual pad's button (KitPadButton) held or released, and its stick
// (KitPadAxis) at -32768 to 32767, as the key snapshot will see them from
// now on. A fresh button press is also queued as an event.
void KitHeadlessSetPadButton(int button, int down);
void KitHeadlessSetPadAxis(int axis, int value);
// Keystrokes (characters; '\n' Return, '\x1b' Escape, '\b' Backspace), each
// delivered as key down, character and key up, one per flip, starting with
// the first flip after the next KitGetKeyState.
void KitHeadlessTypeText(const char* keystrokes);
// The next KitProcessMessages (or a modal loop's check) reports a closed window.
void KitHeadlessRequestQuit();
// A modal loop (prompt, movie) that flips more than `flips` times within one
// frame body is ended as by a closed window, so that a run whose script never
// answers a prompt still ends. 0 (the default) sets no limit.
void KitHeadlessSetModalFlipLimit(int flips);

// The back buffer as last drawn, 640 x 480 RGB565, row after row.
const uint16_t* KitBackBufferPixels();
// Writes the back buffer as an 8-bit RGB PNG. 0, or -1.
int KitWriteBackBufferPng(const char* path);
