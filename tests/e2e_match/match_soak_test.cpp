// Soak: random input through every play mode, layout source and a range of
// ball speeds and CPU levels, checked against the match's invariants frame by
// frame. TESSEL_SOAK_FRAMES sets the length (default a short run).
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "tests/e2e_match/match_run.h"

namespace {

// Unset, non-numeric, zero or negative values all fall back to 9000.
long SoakFrames() {
    const char* text = std::getenv("TESSEL_SOAK_FRAMES");
    long frames = text ? std::atol(text) : 0;
    return frames > 0 ? frames : 9000;
}

// Mode commands per round: the first rounds cover every mode and layout
// source, later ones draw at random.
const std::vector<std::vector<std::string>> FixedModes = {
    {"RANDOM", "CHAOS", "BATTLE"}, {"S-RANDOM", "GRAVITY", "FULLCOMBO"}, {"SPEED"}, {},
    {"RANDOM", "SPEED", "FULLCOMBO"}, {"S-RANDOM", "CHAOS"}, {"BATTLE", "GRAVITY"},
};
const std::vector<std::string> AllModes = {"BATTLE", "FULLCOMBO", "RANDOM", "S-RANDOM", "CHAOS", "GRAVITY", "SPEED"};
// Keys that are pressed and released in separate script lines, so several can be down at once.
const std::vector<std::string> HeldKeys = {"Z", "X", "LEFT", "RIGHT", "LSHIFT", "RSHIFT"};
const std::vector<std::string> TappedKeys = {"A", "S", "SPACE", "F3", "F12", "RETURN", "BACK", "F11"};

// Writes rounds of title settings, random play and a return to the title until `frames` is
// reached. The length affects only where the loop stops, so with the same generator state a longer
// script begins with the shorter one. The last round may reach past the end of the run.
std::vector<std::string> MakeScript(long frames, std::mt19937& rng) {
    std::vector<std::string> script;
    auto at = [&](long frame, const std::string& action) { script.push_back(std::to_string(frame) + " " + action); };
    auto chance = [&](int percent) { return static_cast<int>(rng() % 100) < percent; };
    long frame = TitleWaitingFrame + 1;
    for (int round = 0; frame < frames; ++round) {
        at(frame, "tap F5");
        frame += 2;
        std::vector<std::string> modes;
        if (round < static_cast<int>(FixedModes.size())) {
            modes = FixedModes[round];
        } else {
            for (const std::string& mode : AllModes)
                if (chance(30)) modes.push_back(mode);
        }
        for (const std::string& mode : modes) {
            at(frame, "tap F4");
            at(frame, "type " + mode + "\\n");
            frame += 2;
        }
        // Round 0 takes the top speed and CPU level, round 1 the lowest speed. The CPU level is
        // drawn from 1 to `speed`, so it does not exceed the speed, and round 1 gets level 1.
        int speed = round == 0 ? 99 : round == 1 ? 1 : 1 + static_cast<int>(rng() % 99);
        int cpu = round == 0 ? 99 : 1 + static_cast<int>(rng() % speed);
        at(frame, "tap F1");
        at(frame, "type " + std::to_string(speed) + "\\n");
        at(frame + 2, "tap F2");
        at(frame + 2, "type " + std::to_string(cpu) + "\\n");
        frame += 4;
        at(frame, "tap SPACE");
        // Play begins 124 frames after Space: 61 to leave the title, 2 to load and set up, 60 to
        // fade in, then the first play frame. Waiting 130 puts the random keys safely past that.
        frame += 130;

        // Random play; the last 300 frames are quiet so that the round is
        // in play when Backspace ends it.
        const long play_end = frame + 600 + static_cast<long>(rng() % 900);
        std::set<std::string> down;
        for (; frame < play_end; ++frame) {
            bool quiet = frame > play_end - 300;
            if (chance(8)) {
                const std::string& key = HeldKeys[rng() % HeldKeys.size()];
                at(frame, (down.count(key) ? "up " : "down ") + key);
                // Toggles the key: erase returns 0 when it was not down, and then it is recorded
                // as down. This keeps downs and ups paired.
                if (!down.erase(key)) down.insert(key);
            }
            if (chance(4)) {
                const std::string& key = TappedKeys[rng() % TappedKeys.size()];
                bool flow_key = key == "SPACE" || key == "F3" || key == "F12" || key == "RETURN" || key == "BACK";
                // A, S and F11 pass at any time. The flow keys are dropped in the quiet stretch;
                // before it SPACE and RETURN pass freely, while the keys that cut a round short
                // are thinned out. F3, for example, comes through in 4% * 1/8 * 20% = 0.1% of
                // frames.
                if (key == "A" || key == "S" || (!quiet && (key != "F3" || chance(20)) &&
                                                 (key != "F12" || chance(30)) && (key != "BACK" || chance(20))) ||
                    !flow_key)
                    at(frame, "tap " + key);
            }
        }
        // Releases what is still held, so that no key carries over into the next round while
        // `down` starts empty.
        for (const std::string& key : down) at(frame, "up " + key);
        at(frame, "tap BACK");
        frame += 262;
    }
    return script;
}

// NaN fails this too, as it does not equal itself.
bool Whole(double value) { return std::floor(value) == value; }

TEST(MatchSoak, RandomInputKeepsEveryInvariant) {
    const long frames = SoakFrames();
    // A fixed seed makes a failure repeatable: the same length gives the same script, and the game
    // gets its own fixed seed below.
    std::mt19937 rng(20261213);
    MatchRun run(true);
    // A layout file with junk in it: numbers out of range and too large,
    // then a word that stops the reading.
    run.WriteFile("block.txt", "7 -1 100 99999999999999 -7 0 99 +3 12abc 5 5 5");
    run.Script(MakeScript(frames, rng));
    ASSERT_EQ(run.Run(frames, "", 7), 0) << run.Output();
    // Each requested frame must have left a trace line, or the checks below would cover less than
    // they seem to.
    ASSERT_EQ(static_cast<long>(run.trace.size()), frames);
    const std::string output = run.Output();
    // These are the words that the undefined-behaviour and address sanitizers print; the first can
    // report an error without changing the exit status.
    EXPECT_EQ(output.find("runtime error"), std::string::npos) << output;
    EXPECT_EQ(output.find("Sanitizer"), std::string::npos) << output;

    std::set<char> modes_seen;   // flag positions seen on during play
    int rounds = 0, play_frames = 0, served_frames = 0;
    // -1 means that no round is under way, so the next block count starts a new round instead of
    // being compared with the old one.
    int last_standing = -1;
    for (const TraceFrame& f : run.trace) {
        if (f.Int("scene") != 2 || !f.Has("standing")) {
            last_standing = -1;
            continue;
        }
        const int sub = f.Int("sub");
        SCOPED_TRACE("frame " + f.Text("frame"));
        // Phases 0 and 1 come before a fresh field. Resetting here lets an F12 restart bring the
        // blocks back without tripping the check below, and counts it as a new round.
        if (sub < 2) {
            last_standing = -1;
            continue;
        }
        const int standing = f.Int("standing");
        if (last_standing < 0) ++rounds;
        if (last_standing >= 0) ASSERT_LE(standing, last_standing) << "a block came back within a round";
        last_standing = standing;
        // The block count is also checked in the fades and the result; the remaining checks apply
        // to play alone.
        if (sub != 3) continue;
        ++play_frames;

        const std::string flags = f.Text("flags");
        for (size_t i = 0; i < flags.size(); ++i)
            if (flags[i] == '1') modes_seen.insert(static_cast<char>('0' + i));
        const int speed = f.Int("speed");
        for (const char* paddle_x : {"p0_x", "p1_x"}) {
            ASSERT_GE(f.Number(paddle_x), 5);
            ASSERT_LE(f.Number(paddle_x), 347);
        }
        for (int side = 0; side < 2; ++side) {
            const std::string n = std::to_string(side);
            const double score = f.Number("score" + n), pending = f.Number("pending" + n), combo = f.Number("combo" + n);
            ASSERT_TRUE(Whole(score) && Whole(pending) && Whole(combo));
            ASSERT_GE(score, 0);
            ASSERT_LE(score, 99999999);
            ASSERT_GE(pending, 0);
            ASSERT_GE(combo, 0);
            ASSERT_LE(combo, 99);
        }
        ASSERT_TRUE(f.Int("paused") == 0 || f.Int("paused") == 1);
        if (f.Int("all_cleared") == 1) ASSERT_EQ(standing, 0);

        const int state = f.Int("ball_state");
        ASSERT_TRUE(state == -1 || state == 0 || state == 1 || state == 10 || state == 11) << state;
        // Without a served ball there is no position or speed to check.
        if (state == -1) continue;
        ++served_frames;
        ASSERT_GE(f.Number("ball_x"), 5);
        ASSERT_LE(f.Number("ball_x"), 379);
        ASSERT_GE(f.Number("ball_y"), 5);
        ASSERT_LE(f.Number("ball_y"), 459);
        // With flag 4 or 5 on, velocities need not be whole or stay within the speed, so only the
        // position is checked.
        const bool pulled = flags[4] == '1' || flags[5] == '1';
        if (!pulled) {
            const double vx = f.Number("vx"), vy = f.Number("vy");
            ASSERT_TRUE(Whole(vx) && Whole(vy));
            // A ball moving straight up or down is ruled out; vy has no such check.
            ASSERT_NE(vx, 0);
            ASSERT_LE(std::fabs(vx), speed);
            ASSERT_LE(std::fabs(vy), speed);
            // With flag 6 on, both components have the full size of the speed, so the ball moves
            // on a diagonal: at speed 99, vx and vy are each 99 or -99.
            if (flags[6] == '1') {
                ASSERT_EQ(std::fabs(vx), speed);
                ASSERT_EQ(std::fabs(vy), speed);
            }
        }
    }
    EXPECT_GE(rounds, 5);
    // Guards against a run that passes because the ball was hardly ever in play.
    EXPECT_GT(served_frames, play_frames / 4);
    // The first three fixed rounds name all seven modes between them and take at most 1903 frames
    // each, so 9000 frames are enough. Shorter runs may end before that and are not held to it.
    if (frames >= 9000) EXPECT_EQ(modes_seen.size(), 7u) << "every mode flag was on in some round";
    std::printf("soak: %ld frames, %d rounds, %d frames in play, %d with the ball served\n", frames, rounds,
                play_frames, served_frames);
}

}  // namespace
