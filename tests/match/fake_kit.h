// A recording stand-in for the kit and the shell's data, so the match logic
// can be driven and observed frame by frame without a window or media.
#pragma once
#include <gtest/gtest.h>

#include <deque>
#include <string>
#include <vector>

namespace fake {

struct DrawCall {
    int x, y, handle;
    int r, g, b;        // draw brightness in force
    int blend, alpha;   // blend mode in force
};

struct SoundCall {
    std::string what;   // "play", "stop", "release", "load", "file"
    int handle;         // handle, or -1 for file plays
    int mode;
    std::string path;   // for "load" and "file"
};

struct Derived { int x, y, w, h, source, handle; };

struct Kit {
    std::vector<DrawCall> draws;
    std::vector<SoundCall> sounds;
    std::vector<Derived> derived;
    std::vector<int> deleted_images;
    std::vector<std::string> texts;
    std::vector<int> random_limits;   // the n of every KitRandom(n) call
    std::deque<int> random_values;    // values KitRandom returns next
    int next_handle = 500;
    int flips = 0;
    int playing_handle = -2;          // KitSoundPlaying reports 1 for this one
    int blend = 0, alpha = 0, r = 255, g = 255, b = 255;
};

extern Kit kit;

// Clears the recording and every piece of shell and match data to zero,
// with the preloaded handles set to distinct recognisable values.
void Reset();

// Queues values for KitRandom in the order they are drawn.
void QueueRandom(std::initializer_list<int> values);

// Sound calls of one kind ("play", "file", ...), in order.
std::vector<SoundCall> SoundsOf(const std::string& what);

}  // namespace fake

// Every match test starts from zeroed data and an empty recording.
class MatchTest : public ::testing::Test {
protected:
    void SetUp() override { fake::Reset(); }
};
