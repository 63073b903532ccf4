// Movie playback: blocks while the movie plays, centred at its own size on a
// black screen, with its sound through the mixer.
#include "platform/kit_movie.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "platform/audio_mixer.h"
#include "platform/kit_input.h"
#include "platform/kit_internal.h"
#include "platform/kit_time.h"
#include "platform/kit_window.h"
#include "platform/movie_decoder.h"
#include "platform/window_state.h"

namespace {

// Watches input while the movie plays. A key already down when the movie
// starts counts only once it has been released and pressed again.
class StopWatcher {
public:
    explicit StopWatcher(bool skippable) : skippable_(skippable) {
        char state[256];
        if (KitGetKeyState(state) == 0)
            for (int i = 0; i < 256; ++i) held_[i] = state[i] != 0;
    }
    // True when the movie must stop now.
    bool Poll() {
        if (kit::WindowClosed()) return true;
        kit::Event event;
        while (kit::NextEvent(event)) {
            switch (event.type) {
                case kit::Event::Quit:
                    return true;
                case kit::Event::KeyUp:
                    if (event.key >= 0 && event.key < 256) held_[event.key] = false;
                    break;
                case kit::Event::KeyDown:
                    if (event.key >= 0 && event.key < 256 && held_[event.key]) break;
                    if (skippable_) return true;
                    break;
                case kit::Event::MouseDown:
                case kit::Event::PadDown:
                    if (skippable_) return true;
                    break;
                default:
                    break;
            }
        }
        return false;
    }

private:
    bool skippable_;
    std::array<bool, 256> held_{};
};

void DrawCentred(const kit::MovieFrame& frame) {
    kit::Surface565& back = kit::BackBuffer();
    if (!back.pixels) return;
    for (int y = 0; y < back.height; ++y) std::fill_n(back.pixels + size_t(y) * back.pitch, back.width, uint16_t(0));
    int left = (back.width - frame.width) / 2;
    int top = (back.height - frame.height) / 2;
    // A movie larger than the screen shows its middle.
    int x0 = std::max(0, left), x1 = std::min(back.width, left + frame.width);
    int y0 = std::max(0, top), y1 = std::min(back.height, top + frame.height);
    for (int y = y0; y < y1; ++y)
        std::copy(frame.pixels.begin() + size_t(y - top) * frame.width + (x0 - left),
                  frame.pixels.begin() + size_t(y - top) * frame.width + (x1 - left),
                  back.pixels + size_t(y) * back.pitch + x0);
}

// Waits until `due_ms` after `start`, watching input; false when stopped.
bool WaitUntil(int start, int due_ms, StopWatcher& watcher) {
    for (;;) {
        if (watcher.Poll()) return false;
        // The clock has 31 bits; the difference taken modulo 2^31 survives a wrap.
        int elapsed = int((unsigned(KitNowMs()) - unsigned(start)) & 0x7FFFFFFFu);
        if (elapsed >= due_ms) return true;
        KitSleepMs(std::min(due_ms - elapsed, 10));
    }
}

}  // namespace

int KitPlayMovie(const char* path, int scale, int skippable) {
    kit::MovieDecoder decoder;
    if (!decoder.Open(path, scale)) return -1;
    kit::AudioMixer& mixer = kit::Mixer();
    const int stream = mixer.OpenStream();
    decoder.on_audio = [&](std::span<const int16_t> samples) { mixer.PushStream(stream, samples); };

    StopWatcher watcher(skippable != 0);
    const int start = KitNowMs();
    kit::MovieFrame frame;
    bool stopped = false;
    double end_seconds = 0;
    while (!stopped && decoder.NextFrame(frame)) {
        if (!WaitUntil(start, int(std::lround(frame.seconds * 1000)), watcher)) {
            stopped = true;
            break;
        }
        DrawCentred(frame);
        if (KitFlip() != 0) stopped = true;
        end_seconds = frame.seconds + decoder.FrameSeconds();
    }
    if (!stopped) {
        // The last frame stays for its duration, and the sound plays out.
        int end_ms = int(std::lround(end_seconds * 1000));
        stopped = !WaitUntil(start, end_ms, watcher);
        int sound_ms = int(mixer.StreamQueuedFrames(stream) * 1000 / kit::MixerRate);
        if (!stopped && sound_ms > 0) {
            int now = int((unsigned(KitNowMs()) - unsigned(start)) & 0x7FFFFFFFu);
            WaitUntil(start, now + std::min(sound_ms, 5000), watcher);
        }
    }
    mixer.CloseStream(stream);
    kit::ForgetKeyPresses();
    return 0;
}
