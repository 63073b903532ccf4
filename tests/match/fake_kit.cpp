/*
 * Answers the kit calls of the match code by appending them to one global record, `kit`, and gives
 * the shell's global data a home. A test begins with Reset, sets the state and random numbers it
 * wants, runs the match code and then inspects the record. Brightness and blend calls only change
 * the current values, which each image draw copies into its entry, so a draw shows the settings it
 * was made under. Return values are fixed or come from the record, which makes every run
 * repeatable.
 */
#include "tests/match/fake_kit.h"

#include <cstring>
#include <gtest/gtest.h>

#include "match/match.h"
#include "match/match_internal.h"
#include "platform/kit_draw.h"
#include "platform/kit_sound.h"
#include "platform/kit_text.h"
#include "platform/kit_time.h"
#include "platform/kit_window.h"
#include "shell/shell.h"

// The shell's data, as the shell defines it in the game.
ShellState shell;
int KeyHold[256];
ModeFlagSet ModeFlags;
SaveRecord SaveData;
ShellImages images;
ShellSounds sounds;
int music_slot;

namespace fake {

Kit kit;

// Has to list every global the match code changes: one left out would carry its value from one
// test into the next.
void Reset() {
    // New handles start at 500 again, above the preset ones below, so a loaded or derived handle
    // cannot be mistaken for a preset one.
    kit = Kit{};
    shell = ShellState{};
    std::memset(KeyHold, 0, sizeof KeyHold);
    ModeFlags = ModeFlagSet{};
    std::memset(&SaveData, 0, sizeof SaveData);
    SaveData.speed = 4;
    SaveData.cpu_level = 3;
    // The ten handles follow each other, so a test can get a digit back by subtracting
    // images.digit[0].
    for (int d = 0; d < 10; ++d) images.digit[d] = 100 + d;
    images.frame = 200;
    images.block_sheet = 201;
    images.ball[0] = 210;
    images.ball[1] = 211;
    images.bar[0] = 220;
    images.bar[1] = 221;
    images.win = 230;
    images.lose = 231;
    images.draw = 232;
    images.pause = 233;
    images.battle = 234;
    sounds = ShellSounds{300, 301, 302, 303, 304};
    // No music is loaded. The default playing_handle is -2, so asking whether handle -1 is playing
    // gives 0.
    music_slot = -1;

    std::memset(paddle, 0, sizeof paddle);
    std::memset(&ball, 0, sizeof ball);
    std::memset(block, 0, sizeof block);
    std::memset(contact, 0, sizeof contact);
    std::memset(cell_image_held, 0, sizeof cell_image_held);
    for (int i = 0; i < 2; ++i) score[i] = pending[i] = combo[i] = 0;
    rollup_countdown = all_cleared = drift_right = paused = restart_requested = 0;
}

// Adds behind any values still waiting, so several calls form one sequence.
void QueueRandom(std::initializer_list<int> values) {
    kit.random_values.insert(kit.random_values.end(), values.begin(), values.end());
}

std::vector<SoundCall> SoundsOf(const std::string& what) {
    std::vector<SoundCall> out;
    for (const SoundCall& call : kit.sounds) {
        if (call.what == what) out.push_back(call);
    }
    return out;
}

}  // namespace fake

using fake::kit;

// No replay plays in these tests: the set-up reads its layout as usual.
int TakeReplayLayout() { return 0; }

// The level loses its fraction on the way to alpha, so a test must compare with the same cast.
void ApplyFade() {
    kit.blend = KitBlendAlpha;
    kit.alpha = static_cast<int>(shell.fade_level);
}

int KitDrawImage(int x, int y, int handle, int) {
    kit.draws.push_back({x, y, handle, kit.r, kit.g, kit.b, kit.blend, kit.alpha});
    return 0;
}
int KitSetDrawBright(int r, int g, int b) {
    kit.r = r;
    kit.g = g;
    kit.b = b;
    return 0;
}
int KitSetBlendMode(int mode, int param) {
    kit.blend = mode;
    kit.alpha = param;
    return 0;
}
// Images and sounds take their handles from one counter, so no two share a number within a
// recording.
int KitDeriveImage(int x, int y, int w, int h, int source) {
    int handle = kit.next_handle++;
    kit.derived.push_back({x, y, w, h, source, handle});
    return handle;
}
int KitDeleteImage(int handle) {
    kit.deleted_images.push_back(handle);
    return 0;
}

int KitLoadSound(const char* path, int voices) {
    int handle = kit.next_handle++;
    // For a load, the mode field holds the number of voices.
    kit.sounds.push_back({"load", handle, voices, path});
    return handle;
}
int KitPlaySound(int handle, int mode) {
    kit.sounds.push_back({"play", handle, mode, ""});
    return 0;
}
int KitStopSound(int handle) {
    kit.sounds.push_back({"stop", handle, 0, ""});
    return 0;
}
// Playing or stopping a sound does not change this answer; a test that needs music to be sounding
// sets playing_handle itself.
int KitSoundPlaying(int handle) { return handle == kit.playing_handle ? 1 : 0; }
int KitReleaseSound(int handle) {
    kit.sounds.push_back({"release", handle, 0, ""});
    return 0;
}
int KitPlaySoundFile(const char* path, int mode) {
    kit.sounds.push_back({"file", -1, mode, path});
    return 0;
}

// Returns the next queued value, or 0 when the queue is empty. Both ends of the range are allowed:
// with max 3 a queued 3 passes, while a queued 4 fails the test but is still returned.
int KitRandom(int max) {
    kit.random_limits.push_back(max);
    int value = 0;
    if (!kit.random_values.empty()) {
        value = kit.random_values.front();
        kit.random_values.pop_front();
    }
    EXPECT_GE(value, 0) << "queued random value below range";
    EXPECT_LE(value, max) << "queued random value above KitRandom(" << max << ")";
    return value;
}
// The seed is ignored, so seeding cannot disturb the queued values.
void KitSeedRandom(unsigned) {}

unsigned KitColor(int r, int g, int b) { return (unsigned(r) << 16) | (unsigned(g) << 8) | unsigned(b); }
// Stores position and text as one string, such as "528,464:Now Loading...", and drops the colour.
int KitDrawText(int x, int y, unsigned, const char* text) {
    kit.texts.push_back(std::to_string(x) + "," + std::to_string(y) + ":" + text);
    return 0;
}
// Every character counts as 8 wide: the 14 of "Now Loading..." make 112, which puts right-aligned
// text at 640 - 112 = 528.
int KitTextWidth(const char*, int length) { return 8 * length; }
int KitFlip() {
    ++kit.flips;
    return 0;
}
