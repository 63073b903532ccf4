// Shared inside the kit only: the back buffer, input events and presentation.
// The game never includes this header.
#pragma once
#include <cstdint>
#include <cstdio>

namespace kit {

// The software back buffer every drawing operation writes to.
struct Surface565 {
    uint16_t* pixels;
    int width, height;
    int pitch;   // in pixels
};
Surface565& BackBuffer();

// Input events as the modal loops (prompts, movie) see them. Fetching events
// also keeps the key state of KitGetKeyState up to date.
struct Event {
    enum Type { None, KeyDown, KeyUp, Text, MouseDown, PadDown, Quit } type = None;
    int key = 0;           // DirectInput key code for KeyDown / KeyUp
    char text[8] = {};     // UTF-8 text for Text
    int x = 0, y = 0;      // MouseDown: where, in the output's pixels
    int pad_button = -1;   // PadDown: the KitPadButton of a mapped pad, -1 for another
};
// Pumps the window system (or the headless queue); false when none is pending.
bool NextEvent(Event& event);
// Starts and stops text input (SDL text events) for the prompts.
void BeginTextInput();
void EndTextInput();

// Presents an RGB565 frame (the back buffer, or a movie frame drawn into it).
int Present();

// Whether the headless drive is in force, its options and the frame number
// the runner last set (for the sound log).
bool Headless();
FILE* HeadlessSoundLog();          // nullptr when not logging
const char* HeadlessAudioOut();    // nullptr when not capturing
int HeadlessFrame();
// Audio: called by the window/headless layer as the virtual clock advances,
// to mix `samples` frames of output at 44.1 kHz into the capture.
void MixHeadlessAudio(int samples);

// Audio device (or the headless capture): opened by KitStart, closed by KitStop.
int StartAudio();
void StopAudio();
// Holds the sound device where it is (the player's layer is open) and lets
// it go on; nothing is mixed meanwhile, so the sound resumes where it stopped.
void PauseAudioOutput(bool paused);
// Frames the device takes from the mixer at once, and so has taken ahead of
// what is heard; 0 without a device (the headless capture takes as the
// clock moves).
int AudioOutputBufferFrames();

}  // namespace kit
