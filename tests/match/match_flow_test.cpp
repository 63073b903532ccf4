// The match scene's phases, its keys and the result step.
#include <algorithm>
#include <string>

#include "match/match.h"
#include "match/match_internal.h"
#include "shell/shell.h"
#include "tests/match/fake_kit.h"

using fake::kit;

namespace {

// Looks only at draws since the last clearing, which in the flow tests means the latest Step.
bool Drew(int handle, int x, int y) {
    return std::any_of(kit.draws.begin(), kit.draws.end(),
                       [&](const fake::DrawCall& d) { return d.handle == handle && d.x == x && d.y == y; });
}

// A match scene on an s-random layout (no file access), brought to play.
class FlowTest : public MatchTest {
protected:
    void SetUp() override {
        MatchTest::SetUp();
        ModeFlags.s_random = 1;
        shell.scene = Match;
    }
    // 1 stands for a key that went down in this frame; Step clears it again, so a press lasts a
    // single frame.
    void Press(int key) { KeyHold[key] = 1; }
    // Draws are cleared for every frame, but sounds, texts and flips add up over several steps.
    void Step() {
        kit.draws.clear();
        StepMatch();
        std::fill(std::begin(KeyHold), std::end(KeyHold), 0);
    }
    // Runs the real loading, set-up and fade-in, then forgets their sounds so that later counts
    // begin at zero.
    void ToPlay() {
        while (shell.sub_state != MatchPhase::Playing) Step();
        kit.sounds.clear();
    }
};

TEST_F(FlowTest, LoadingNoticeThenSetUpThenSixtyFrameFadeIn) {
    // The first step only shows the notice and flips the screen itself, so that it is visible
    // while the next step does the slow work.
    Step();
    EXPECT_EQ(shell.sub_state, MatchPhase::SettingUp);
    ASSERT_EQ(kit.texts.size(), 1u);
    EXPECT_EQ(kit.texts[0], "528,464:Now Loading...");   // right edge at 640
    EXPECT_EQ(kit.flips, 1);
    EXPECT_TRUE(kit.draws.empty());

    // Set between the two steps because the set-up in the second one reads it to fill the combos.
    ModeFlags.full_combo = 1;
    Step();
    EXPECT_EQ(shell.sub_state, MatchPhase::FadingIn);
    EXPECT_EQ(kit.flips, 2);
    EXPECT_EQ(combo[0], 99);
    EXPECT_EQ(combo[1], 99);
    auto plays = fake::SoundsOf("play");
    ASSERT_EQ(plays.size(), 1u);
    EXPECT_EQ(plays[0].handle, music_slot);
    EXPECT_EQ(plays[0].mode, 1);   // looped

    int frames = 0;
    while (shell.sub_state == MatchPhase::FadingIn) {
        Step();
        ++frames;
        ASSERT_FALSE(kit.draws.empty());
        EXPECT_EQ(kit.draws[0].handle, images.frame);
        // The alpha equals the level after the step, so the level is raised before the frame is
        // drawn.
        EXPECT_EQ(kit.draws[0].alpha, static_cast<int>(shell.fade_level));
        // Ends the test with a failure if the fade never finishes, where the loop would otherwise
        // run for ever.
        ASSERT_LE(frames, 100);
    }
    EXPECT_EQ(frames, 60);
    EXPECT_EQ(shell.fade_level, 255.0f);
    EXPECT_EQ(shell.sub_state, MatchPhase::Playing);
    EXPECT_EQ(ball.state, NotInPlay);   // no match logic ran during the fade
}

TEST_F(FlowTest, BackspaceFadesOutAndLeavesForTheTitle) {
    ToPlay();
    int handle = music_slot;
    // The fake does not follow what is playing, so the test has to say that the music is sounding
    // for the stop to be seen.
    kit.playing_handle = handle;
    Press(0x0E);
    Press(0x1E);   // the serve in the same frame still happens
    Step();
    // The key does not cut the frame short: the match logic and the drawing still run before the
    // fade begins.
    EXPECT_EQ(shell.sub_state, MatchPhase::FadingOut);
    EXPECT_EQ(ball.state, PlayerBall);
    EXPECT_FALSE(kit.draws.empty());

    int frames = 0;
    while (shell.sub_state == MatchPhase::FadingOut && frames < 100) {
        Step();
        ++frames;
    }
    EXPECT_EQ(frames, 60);
    EXPECT_EQ(shell.sub_state, MatchPhase::Leaving);
    EXPECT_EQ(shell.fade_level, 0.0f);
    auto stops = fake::SoundsOf("stop");
    ASSERT_EQ(stops.size(), 1u);
    EXPECT_EQ(stops[0].handle, handle);
    // The music is stopped by the end of the fade but kept loaded; its release belongs to the
    // Leaving step that follows.
    EXPECT_TRUE(fake::SoundsOf("release").empty());

    // Leaving takes one more step, which releases the music, hands over to the title and sets the
    // sub-state back to 0 for the next scene.
    Step();
    EXPECT_EQ(shell.scene, Title);
    EXPECT_EQ(shell.sub_state, 0);
    auto releases = fake::SoundsOf("release");
    ASSERT_EQ(releases.size(), 1u);
    EXPECT_EQ(releases[0].handle, handle);
}

TEST_F(FlowTest, F12RestartsWithTheSameSettingsAndReleasesTheOldMusic) {
    ToPlay();
    int old_music = music_slot;
    // Spoils the score and one block, so that their fresh values below prove the set-up ran again.
    score[0] = 300;
    block[2][2].state = 0;
    Press(0x58);
    Step();
    EXPECT_EQ(restart_requested, 1);
    while (shell.sub_state == MatchPhase::FadingOut) Step();
    // With restart_requested set, the fade ends at SettingUp and not at Leaving. The flag is
    // cleared there, as a leftover 1 would turn a later Backspace into another restart.
    EXPECT_EQ(shell.sub_state, MatchPhase::SettingUp);
    EXPECT_EQ(restart_requested, 0);
    auto releases = fake::SoundsOf("release");
    ASSERT_EQ(releases.size(), 1u);
    EXPECT_EQ(releases[0].handle, old_music);

    Step();   // "Now Loading..." again, and the set-up
    EXPECT_EQ(kit.texts.back(), "528,464:Now Loading...");
    EXPECT_EQ(shell.sub_state, MatchPhase::FadingIn);
    // The music is loaded anew, and the fake never gives out the same handle twice within a
    // recording.
    EXPECT_NE(music_slot, old_music);
    EXPECT_EQ(score[0], 0);
    EXPECT_EQ(block[2][2].state, 1);
    EXPECT_EQ(shell.scene, Match);
}

TEST_F(FlowTest, SpaceTogglesThePauseWhichStopsTheLogicButNotTheDrawing) {
    ToPlay();
    // Serves first: a ball at rest would keep its y with or without the pause.
    Press(0x1E);
    Step();
    float y = ball.y;
    Press(0x39);
    Step();
    EXPECT_EQ(paused, 1);
    // The pause already holds in the frame of the key press, so the ball does not move once more.
    EXPECT_EQ(ball.y, y);
    EXPECT_TRUE(Drew(images.pause, 5, 193));
    EXPECT_TRUE(Drew(images.frame, 0, 0));
    Step();
    EXPECT_EQ(ball.y, y);
    Press(0x39);
    Step();
    EXPECT_EQ(paused, 0);
    // Likewise the logic runs again in the very frame that ends the pause.
    EXPECT_NE(ball.y, y);
    EXPECT_FALSE(Drew(images.pause, 5, 193));
}

TEST_F(FlowTest, SpaceDoesNotPauseOnceClearedOrAtTheCap) {
    ToPlay();
    all_cleared = 1;
    pending[0] = 50;   // keeps the match from ending this frame
    Press(0x39);
    Step();
    EXPECT_EQ(paused, 0);

    all_cleared = 0;
    // Eight nines, the largest number the eight-digit score panel can show.
    score[0] = score[1] = 99999999;
    Press(0x39);
    Step();
    EXPECT_EQ(paused, 0);
}

TEST_F(FlowTest, KeysStillWorkWhilePaused) {
    ToPlay();
    paused = 1;
    // This key removes all blocks, and does so although the match logic is at rest.
    Press(0x3D);
    Step();
    for (auto& column : block) {
        for (FieldObject& cell : column) EXPECT_EQ(cell.state, 0);
    }
    Press(0x0E);
    Step();
    EXPECT_EQ(shell.sub_state, MatchPhase::FadingOut);
}

TEST_F(FlowTest, F3ClearsEverythingThenPointsRollInThenTheResult) {
    ToPlay();
    ball.state = PlayerBall;
    ball.x = 100;
    ball.y = 400;
    // Points still waiting when the field is cleared must reach the score before the result
    // appears.
    pending[0] = 20;
    Press(0x3D);
    Step();
    EXPECT_TRUE(fake::SoundsOf("play").size() >= 1);   // the roll-up tick
    // Clearing by key removes the blocks without hits, so no break sound may be heard; only the
    // roll-up ticks.
    for (const auto& play : fake::SoundsOf("play")) EXPECT_NE(play.handle, sounds.block_break);
    EXPECT_EQ(all_cleared, 1);
    // The order is the same as after a real last hit: the ball survives the clearing frame and
    // goes in the next.
    EXPECT_EQ(ball.state, PlayerBall);
    Step();
    EXPECT_EQ(ball.state, NotInPlay);
    EXPECT_FALSE(Drew(images.ball[0], 100, static_cast<int>(ball.y)));
    int frames = 0;
    while (!Drew(images.win, 5, 192) && frames < 100) {
        Step();
        ++frames;
    }
    // All 20 pending points arrived before the result was drawn.
    EXPECT_EQ(score[0], 20);
    EXPECT_TRUE(Drew(images.win, 5, 192));
    // The result has no phase of its own: it is shown within Playing until a key starts the
    // fade-out.
    EXPECT_EQ(shell.sub_state, MatchPhase::Playing);
    // The result stays until Return or Space.
    Step();
    EXPECT_TRUE(Drew(images.win, 5, 192));
    Press(0x1C);
    Step();
    EXPECT_EQ(shell.sub_state, MatchPhase::FadingOut);
}

TEST_F(FlowTest, ResultPictureLiesBeneathTheFrame) {
    ToPlay();
    all_cleared = 1;
    score[0] = 10;
    Step();
    auto win = std::find_if(kit.draws.begin(), kit.draws.end(), [](auto& d) { return d.handle == images.win; });
    auto frame = std::find_if(kit.draws.begin(), kit.draws.end(), [](auto& d) { return d.handle == images.frame; });
    ASSERT_NE(win, kit.draws.end());
    ASSERT_NE(frame, kit.draws.end());
    // Later draws cover earlier ones, so a smaller position in the recording means lying beneath.
    EXPECT_LT(win - kit.draws.begin(), frame - kit.draws.begin());
}

class FinishTest : public MatchTest {
protected:
    void SetUp() override {
        MatchTest::SetUp();
        SaveData.speed = 4;
        SaveData.cpu_level = 3;
        // A paddle state of 1 tells FinishMatch that this is the first result frame. It sets both
        // to 0 once its one-time work is done.
        paddle[0].state = paddle[1].state = 1;
    }
    // The table is indexed one below the settings: speed 4 and CPU level 3 give [3][2]. The
    // reference lets a test both set and read the entry.
    int32_t& Entry() { return SaveData.hi_score[3][2]; }
};

TEST_F(FinishTest, HiScorePicturesAndJingles) {
    struct Case {
        int battle;
        double score0, score1;
        int32_t entry_after;
        std::vector<std::array<int, 3>> pictures;   // handle, x, y
        const char* jingle;
    };
    // The entry starts at 1000. A higher player score replaces it even when the match is lost, as
    // with 1234 against 5000, while 999 leaves it. Battles record nothing and play no jingle. They
    // show a picture for each side, the opponent's at y 74 and the player's at 309, but a draw
    // needs only one.
    const Case cases[] = {
        {0, 1234, 10, 1234, {{images.win, 5, 192}}, "media\\se\\clear1.mp3"},
        {0, 1234, 5000, 1234, {{images.lose, 5, 192}}, "media\\se\\soft-c02.wav"},
        {0, 1500, 1500, 1500, {{images.draw, 5, 192}}, "media\\se\\soft-m02.wav"},
        {0, 999, 10, 1000, {{images.win, 5, 192}}, "media\\se\\clear1.mp3"},
        {1, 1234, 10, 1000, {{images.lose, 5, 74}, {images.win, 5, 309}}, nullptr},
        {1, 10, 1234, 1000, {{images.win, 5, 74}, {images.lose, 5, 309}}, nullptr},
        {1, 1234, 1234, 1000, {{images.draw, 5, 192}}, nullptr},
    };
    for (const Case& c : cases) {
        // Needed for every case, because FinishMatch leaves the paddle states at 0 and the next
        // call would count as a later result frame.
        SetUp();
        ModeFlags.battle = c.battle;
        score[0] = c.score0;
        score[1] = c.score1;
        Entry() = 1000;
        EXPECT_EQ(FinishMatch(), 0);
        EXPECT_EQ(Entry(), c.entry_after) << c.score0;
        ASSERT_EQ(kit.draws.size(), c.pictures.size()) << c.score0;
        for (size_t i = 0; i < c.pictures.size(); ++i) {
            EXPECT_EQ(kit.draws[i].handle, c.pictures[i][0]);
            EXPECT_EQ(kit.draws[i].x, c.pictures[i][1]);
            EXPECT_EQ(kit.draws[i].y, c.pictures[i][2]);
        }
        auto files = fake::SoundsOf("file");
        if (c.jingle) {
            ASSERT_EQ(files.size(), 1u);
            EXPECT_EQ(files[0].path, c.jingle);
        } else {
            EXPECT_TRUE(files.empty());
        }
        EXPECT_EQ(paddle[0].state, 0);
        EXPECT_EQ(paddle[1].state, 0);
    }
}

TEST_F(FinishTest, OnlyTheFirstResultFrameRecordsClearsAndPlays) {
    block[1][1].state = 1;
    block[8][3].state = 1;
    score[0] = 99999999.0;
    score[1] = 99999999.0;
    Entry() = 5;
    // Giving both the same handle makes the music count as playing, so it has to be stopped once.
    kit.playing_handle = music_slot = 77;
    FinishMatch();
    EXPECT_EQ(Entry(), 99999999);
    EXPECT_EQ(block[1][1].state, 0);
    EXPECT_EQ(block[8][3].state, 0);
    EXPECT_EQ(fake::SoundsOf("stop").size(), 1u);
    EXPECT_EQ(fake::SoundsOf("file").size(), 1u);

    // Empties only the recording. The paddle states remain 0 from the first call, which is what
    // makes the next call a later frame.
    kit = fake::Kit{};
    score[0] = 5;
    score[1] = 1;
    Entry() = 1;
    block[2][2].state = 1;
    EXPECT_EQ(FinishMatch(), 0);
    // 5 beats the entry of 1 and would have been recorded in a first frame.
    EXPECT_EQ(Entry(), 1);
    EXPECT_EQ(block[2][2].state, 1);
    EXPECT_TRUE(fake::SoundsOf("file").empty());
    // The picture is chosen again from the current scores, 5 against 1, in every frame.
    EXPECT_TRUE(Drew(images.win, 5, 192));   // the picture stays
}

TEST_F(FinishTest, ReturnOrSpaceLeavesTheResultAndKeepsThePaddles) {
    for (int key : {0x1C, 0x39}) {
        SetUp();
        KeyHold[key] = 1;
        EXPECT_EQ(FinishMatch(), 1);
        // Leaving returns before the paddle states are touched.
        EXPECT_EQ(paddle[0].state, 1);
        // 2 is a key held since an earlier frame. It does not close the result, so the normal
        // result step runs and clears the paddles.
        KeyHold[key] = 2;
        EXPECT_EQ(FinishMatch(), 0);
        EXPECT_EQ(paddle[0].state, 0);
    }
}

TEST_F(FinishTest, ScoreIsTruncatedAndSettingsOutsideTheTableTouchNothing) {
    score[0] = 1234.0;
    Entry() = 0;
    FinishMatch();
    EXPECT_EQ(Entry(), 1234);

    // With the index one below the speed, these would reach rows -1, 99 and -4.
    for (int speed : {0, 100, -3}) {
        SetUp();
        SaveData.speed = speed;
        score[0] = 50;
        FinishMatch();   // no table entry to write; must not write elsewhere
        // The reset left this counter at 0, so any other value would mean that the score was
        // written into a neighbouring field.
        EXPECT_EQ(SaveData.shot_counter, 0);
    }
}

}  // namespace
