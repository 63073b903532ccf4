// Movie playback: blocks while the movie plays, centred at its own size on a
// black screen, with its sound through the mixer. The sound is decoded ahead
// of what is heard and the pictures follow it: each is shown when the sound
// reaches the picture's time.
#include "platform/kit_movie.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <functional>
#include <utility>

#include "platform/audio/audio_mixer.h"
#include "platform/input/input.h"
#include "platform/kit_input.h"
#include "platform/kit_internal.h"
#include "platform/kit_time.h"
#include "platform/kit_window.h"
#include "platform/layer/layer.h"
#include "platform/movie/movie_decoder.h"
#include "platform/video/video.h"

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
            // The player's layer opens over the movie: the picture and the
            // sound wait under it, and the time spent there is not the movie's.
            if (kit::LayerTookEvent(event)) {
                const int opened_ms = KitNowMs();
                kit::HoldWhileLayerOpen();
                held_ms_ += int((unsigned(KitNowMs()) - unsigned(opened_ms)) & 0x7FFFFFFFu);
                continue;
            }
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
    // Milliseconds spent under the player's layer since the last call.
    int TakeHeldMs() { return std::exchange(held_ms_, 0); }

private:
    bool skippable_;
    int held_ms_ = 0;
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

// Sound kept in the mixer's stream ahead of what it has played, so that a
// slow picture never lets the stream run dry.
constexpr size_t SoundLeadFrames = kit::MixerRate * 3 / 10;
// After the last picture's time the sound plays on at most this long.
constexpr double SoundAfterPicturesSeconds = 5;
// How far the clock runs on between two moves of the sound: a little more
// than the device takes at once.
constexpr double MaxClockRunOn = 0.1;
// A sound that has not moved for this long (nothing takes the mix) no longer
// holds the pictures back.
constexpr double StalledSoundSeconds = 0.5;

// The movie's sound, fed into a mixer stream as it is played. Closing the
// stream silences it at once.
class SoundFeed {
public:
    explicit SoundFeed(kit::MovieDecoder& decoder) : decoder_(decoder), stream_(kit::Mixer().OpenStream()) {}
    ~SoundFeed() { kit::Mixer().CloseStream(stream_); }
    SoundFeed(const SoundFeed&) = delete;
    SoundFeed& operator=(const SoundFeed&) = delete;

    void TopUp() {
        size_t queued = Queued();
        if (queued >= SoundLeadFrames || decoder_.SoundEnded()) return;
        buffer_.clear();
        size_t got = decoder_.ReadSound(buffer_, SoundLeadFrames - queued);
        if (got == 0) return;
        kit::Mixer().PushStream(stream_, buffer_);
        pushed_ += got;
    }
    size_t Queued() const { return kit::Mixer().StreamQueuedFrames(stream_); }
    // Frames the mixer has taken from the stream so far.
    uint64_t Taken() const { return pushed_ - Queued(); }
    bool Finished() const { return decoder_.SoundEnded() && Queued() == 0; }

private:
    kit::MovieDecoder& decoder_;
    int stream_;
    uint64_t pushed_ = 0;
    std::vector<int16_t> buffer_;
};

// Seconds on the movie clock. While the sound plays this is the time of the
// sample being heard; between two moves of the sound (the device takes
// the mix a block at a time) and once the sound has stopped it runs on with
// the wall clock. It never runs backwards.
class MovieClock {
public:
    explicit MovieClock(const SoundFeed& feed) : feed_(feed), start_ms_(KitNowMs()) {}
    // Time the movie did not run (under the player's layer) leaves its clock.
    void Skip(int ms) { start_ms_ += ms; }
    double Now() {
        double wall = ElapsedMs() / 1000.0;
        uint64_t taken = feed_.Taken();
        if (taken != last_taken_) {
            last_taken_ = taken;
            // What the device has taken but not yet played is still ahead.
            int64_t heard = int64_t(taken) - kit::AudioOutputBufferFrames();
            anchor_ = double(std::max<int64_t>(heard, 0)) / kit::MixerRate;
            anchor_wall_ = wall;
        }
        double run_on = wall - anchor_wall_;
        // While sound is queued it is due to move: the pictures wait for it.
        if (feed_.Queued() > 0 && run_on < StalledSoundSeconds) run_on = std::min(run_on, MaxClockRunOn);
        now_ = std::max(now_, anchor_ + run_on);
        return now_;
    }

private:
    int ElapsedMs() const {
        // The kit's clock has 31 bits; the difference taken modulo 2^31 survives a wrap.
        return int((unsigned(KitNowMs()) - unsigned(start_ms_)) & 0x7FFFFFFFu);
    }
    const SoundFeed& feed_;
    int start_ms_;
    uint64_t last_taken_ = 0;
    double anchor_ = 0, anchor_wall_ = 0, now_ = 0;
};

// Under the headless drive the sound log also tells when the movie's sound
// starts and stops and when each picture is shown (the kit's clock in ms), so
// that a capture can be held against the pictures.
void LogMovie(const char* what, const char* detail = "") {
    if (FILE* log = kit::HeadlessSoundLog()) {
        std::fprintf(log, "%d %s %s%s%d\n", kit::HeadlessFrame(), what, detail, *detail ? " " : "", KitNowMs());
        std::fflush(log);
    }
}

}  // namespace

int KitPlayMovie(const char* path, int scale, int skippable) {
    kit::MovieDecoder decoder;
    if (!decoder.Open(path, scale)) return -1;
    StopWatcher watcher(skippable != 0);
    SoundFeed sound(decoder);
    sound.TopUp();   // a lead of sound is ready before the clock starts
    LogMovie("movie_sound");
    MovieClock clock(sound);

    // Keeps the sound topped up and watches input until `done`; false when
    // the movie is stopped.
    auto wait = [&](const std::function<bool()>& done) {
        for (;;) {
            sound.TopUp();
            if (watcher.Poll()) return false;
            clock.Skip(watcher.TakeHeldMs());
            if (done()) return true;
            KitSleepMs(1);
        }
    };
    kit::MovieFrame frame;
    bool stopped = false;
    double end_seconds = 0;
    while (!stopped && decoder.NextFrame(frame)) {
        if (!wait([&] { return clock.Now() >= frame.seconds; })) {
            stopped = true;
            break;
        }
        end_seconds = frame.seconds + decoder.FrameSeconds();
        // A picture whose time has passed by a whole frame is left out, so a
        // slow machine keeps up with the sound.
        if (clock.Now() >= end_seconds) continue;
        DrawCentred(frame);
        char times[32];
        std::snprintf(times, sizeof times, "%.3f", frame.seconds * 1000);
        LogMovie("movie_picture", times);
        if (KitFlip() != 0) stopped = true;
    }
    // The last picture stays for its duration, and the sound plays out.
    if (!stopped && wait([&] { return clock.Now() >= end_seconds; }))
        wait([&] { return sound.Finished() || clock.Now() >= end_seconds + SoundAfterPicturesSeconds; });
    LogMovie("movie_stop");
    kit::ForgetKeyPresses();
    return 0;
}
