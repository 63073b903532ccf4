// Whole matches through the headless runner: the way in from the title, the
// set-up, play, the result, the hi-score in Data.dat, and the match keys.
#include <gtest/gtest.h>

#include <string>

#include "tests/e2e_match/match_run.h"

namespace {

// The five preloaded sounds take the kit's first handles, in load order.
const std::string TickSound = "0", WallSound = "1", ReflectSound = "2", MissSound = "3", BreakSound = "4";

// Frame 490. The gap after TitleWaitingFrame leaves room for title commands, which the tests below
// enter at frame 487, before Space leaves the title.
const int SpaceFrame = TitleWaitingFrame + 4;
// The title's last frame; the match's phases run from the next frame on:
// Loading, SettingUp, then 60 frames of fade-in.
const int HandOver = SpaceFrame + 61;
// Frame 614: the title ends at 551, Loading is 552, SettingUp 553, and the fade-in fills 554 to
// 613. A wrong count here shifts the serve and the script frames derived from it.
const int FirstPlayFrame = HandOver + 63;

// Builds one script line, so At(490, "tap SPACE") gives "490 tap SPACE".
std::string At(int frame, const std::string& action) { return std::to_string(frame) + " " + action; }

// Frames of the match in which a score changed.
int ScoreChanges(const MatchRun& run, int from, int to) {
    // Counts frames, not sides: a frame in which both scores move adds 1, which is what lets the
    // total be compared with the number of tick sounds. Frames whose predecessor has no score
    // field are skipped, since there is nothing to compare with. `from` must be at least 2,
    // because At(0) throws.
    int changes = 0;
    for (int frame = from; frame <= to; ++frame) {
        const TraceFrame& now = run.At(frame);
        const TraceFrame& before = run.At(frame - 1);
        if (!before.Has("score0")) continue;
        changes += now.Number("score0") != before.Number("score0") || now.Number("score1") != before.Number("score1");
    }
    return changes;
}

// Finds the frame of the result by its jingle, or 0 when none was played, as in a battle match.
// The jingles are tried in list order, so a run holding several results yields the first match in
// that order, not necessarily the earliest.
int ResultFrame(const MatchRun& run) {
    for (const char* jingle : {"media\\se\\clear1.mp3", "media\\se\\soft-c02.wav", "media\\se\\soft-m02.wav"}) {
        auto plays = run.Sounds("play_file", jingle);
        if (!plays.empty()) return plays[0].frame;
    }
    return 0;
}

// Skipping in SetUp keeps the test bodies from running, so without media these tests are reported
// as skipped rather than failed.
class MatchE2E : public ::testing::Test {
protected:
    void SetUp() override {
        if (!MediaPresent()) GTEST_SKIP() << "no generated media";
    }
};

// Plays the same seed and script twice. The first run finds out when the result comes; the second
// can then script a key relative to that frame and dump pictures around it, which is valid only
// because both runs are checked to be identical up to that key.
TEST_F(MatchE2E, WholeNormalMatchToTheResultAndBackToTheTitle) {
    // Frame 621, a few frames into play, so the ball can first be seen waiting unserved.
    const int serve = FirstPlayFrame + 7;
    const std::vector<std::string> script = {At(SpaceFrame, "tap SPACE"), At(serve, "tap A")};

    MatchRun first;
    first.Script(script);
    ASSERT_EQ(first.Run(25000), 0) << first.Output();
    const int result = ResultFrame(first);
    ASSERT_GT(result, serve) << "the match did not end";

    // The way in, the set-up and the fade-in.
    EXPECT_EQ(first.At(HandOver).Int("scene"), 2);
    // The trace shows the state a frame leaves behind, so the title's last frame already reports
    // the match scene and its first phase.
    EXPECT_EQ(first.At(HandOver).Int("sub"), 0);
    const TraceFrame& set_up = first.At(HandOver + 2);
    EXPECT_EQ(set_up.Int("standing"), 100);
    EXPECT_EQ(set_up.Int("ball_state"), -1);
    EXPECT_EQ(set_up.Number("p0_x"), 176);
    auto loads = first.Sounds("load", "media\\bgm\\Galaxy_loop.ogg");
    ASSERT_EQ(loads.size(), 1u);
    EXPECT_EQ(loads[0].frame, HandOver + 2);
    auto loops = first.Sounds("loop");
    ASSERT_FALSE(loops.empty());
    // The last loop started in this run is the match music, as the run stays in the result. Its
    // subject is the handle by which the later stop and release are found.
    const SoundLine music = loops.back();
    EXPECT_EQ(music.frame, HandOver + 2);
    // Phase 3 shows up one frame before the first play frame, because the last fade-in frame
    // already switches to it.
    EXPECT_EQ(first.FirstFrame("sub", "3", HandOver), FirstPlayFrame - 1);
    // Frame 583 is the 30th of the 60 fade-in frames: 30 * 255 / 60 = 127.5.
    EXPECT_EQ(first.At(FirstPlayFrame - 31).Number("fade"), 127.5);

    // The serve.
    EXPECT_EQ(first.At(serve - 1).Int("ball_state"), -1);
    // A serves to the left, with the ball 16 to the right of the paddle's x.
    const TraceFrame& served = first.At(serve);
    EXPECT_EQ(served.Int("ball_state"), 0);
    EXPECT_EQ(served.Number("ball_y"), 427);
    EXPECT_EQ(served.Number("ball_x"), served.Number("p0_x") + 16);
    EXPECT_LT(served.Number("vx"), 0);
    EXPECT_EQ(first.Sounds("play_file", "media\\se\\se07.wav").at(0).frame, serve);

    // Every block broke with its sound, every roll-up step ticked.
    EXPECT_EQ(first.Sounds("play", BreakSound).size(), 100u);
    // A roll-up step plays one tick even if both scores move in that frame, hence the comparison
    // with ScoreChanges. Counting starts at HandOver + 3, after the set-up has put the scores in
    // place.
    EXPECT_EQ(static_cast<int>(first.Sounds("play", TickSound).size()), ScoreChanges(first, HandOver + 3, result));
    EXPECT_FALSE(first.Sounds("play", WallSound).empty());
    EXPECT_FALSE(first.Sounds("play", ReflectSound).empty());

    // The end: nothing standing, nothing pending, the ball gone, the music stopped.
    const TraceFrame& end = first.At(result);
    EXPECT_EQ(end.Int("standing"), 0);
    EXPECT_EQ(end.Number("pending0"), 0);
    EXPECT_EQ(end.Number("pending1"), 0);
    EXPECT_EQ(end.Int("ball_state"), -1);
    // The field is flagged as cleared a frame before the result begins.
    EXPECT_EQ(first.At(result - 1).Int("all_cleared"), 1);
    auto stops = first.Sounds("stop", music.subject);
    ASSERT_FALSE(stops.empty());
    EXPECT_EQ(stops[0].frame, result);
    const double score0 = end.Number("score0"), score1 = end.Number("score1");
    // Player ahead, opponent ahead, or a draw. ResultFrame accepts any of the three, so the one
    // that fits the final scores is checked here.
    const char* jingle = score0 > score1 ? "media\\se\\clear1.mp3"
                         : score0 < score1 ? "media\\se\\soft-c02.wav" : "media\\se\\soft-m02.wav";
    EXPECT_EQ(first.Sounds("play_file", jingle).size(), 1u);
    ASSERT_GT(score0, 0) << "this seed and script let the player score";
    // Compared from the frame after the result begins, since the result frame itself still carries
    // changes from the end of play. Line() omits the frame number, which would differ.
    EXPECT_EQ(first.At(result + 100).Line(), first.At(result + 1).Line())
        << "the result waits without change";

    // The same run again, leaving the result with Return.
    MatchRun second;
    std::vector<std::string> leave = script;
    const int ret = result + 20;
    leave.push_back(At(ret, "tap RETURN"));
    second.Script(leave);
    const int play_view = FirstPlayFrame + 150;
    ASSERT_EQ(second.Run(ret + 300, std::to_string(play_view) + "," + std::to_string(result + 1)), 0);
    // Guards what follows: `result`, `score0` and the music handle come from the first run and are
    // used to judge the second.
    for (int frame = 1; frame < ret; ++frame) {
        ASSERT_EQ(second.At(frame).Line(), first.At(frame).Line()) << "runs differ at frame " << frame;
    }
    EXPECT_EQ(second.At(ret).Int("sub"), 4);
    // Fading out takes 60 frames of 4.25 each: after 59 steps 255 - 59 * 4.25 = 4.25 is left, and
    // the 60th reaches 0. The title takes over in the frame after that.
    EXPECT_EQ(second.FirstFrame("sub", "5", ret), ret + 60);
    EXPECT_EQ(second.At(ret + 59).Number("fade"), 4.25);
    EXPECT_EQ(second.At(ret + 60).Number("fade"), 0);
    const int title = ret + 61;
    EXPECT_EQ(second.At(title).Int("scene"), 1);
    EXPECT_EQ(second.At(title).Int("sub"), 0);
    auto releases = second.Sounds("release", music.subject);
    ASSERT_FALSE(releases.empty());
    EXPECT_EQ(releases[0].frame, title);
    // The title music is also loaded on the way in, so the last load is the one that belongs to
    // the return.
    EXPECT_EQ(second.Sounds("load", "media\\bgm\\tam-x04_loop.ogg").back().frame, title + 1);

    bool whole = false;
    SaveRecord save = ReadSave(second.Dir() / "Data.dat", &whole);
    EXPECT_TRUE(whole);
    // Checks the whole table, so a score written to a wrong cell fails as well as one that is
    // missing. The match was played at the default settings, whose cell is [3][2].
    for (int s = 0; s < 99; ++s)
        for (int c = 0; c < 99; ++c)
            EXPECT_EQ(save.hi_score[s][c], s == 3 && c == 2 ? static_cast<int>(score0) : 0) << s << "," << c;

    // What the frames show: the panel's three tints, and the result picture.
    Picture play = second.Frame(play_view);
    EXPECT_GT(play.Tinted(2, 400, 0, 640, 60), 500) << "opponent's score in blue";
    EXPECT_EQ(play.Tinted(0, 400, 0, 640, 60), 0);
    EXPECT_GT(play.Tinted(1, 580, 180, 640, 300), 300) << "speed and CPU level in green";
    EXPECT_GT(play.Tinted(0, 400, 420, 640, 480), 500) << "player's score in red";
    EXPECT_EQ(play.Tinted(2, 400, 420, 640, 480), 0);
    Picture shown = second.Frame(result + 1);
    EXPECT_GT(shown.Lit(10, 200, 390, 280), 3000) << "the result picture across the field";
    EXPECT_LT(play.Lit(10, 200, 70, 280), 200) << "left of the blocks the field is dark in play";
}

// Starts from a save with known contents and ends with the same bytes, although the bottom player
// scores. Fixed frame offsets are used after F3, because a battle result plays no jingle for
// ResultFrame to find.
TEST_F(MatchE2E, BattleMatchLeavesTheHiScoreTableAlone) {
    MatchRun run;
    SaveRecord save{};
    save.speed = 4;
    save.cpu_level = 3;
    save.shot_counter = 1;
    save.hi_score[0][0] = 77;
    // Has to be in place before Run, which starts the program in this directory.
    run.WriteFile("Data.dat", std::string(reinterpret_cast<const char*>(&save), sizeof save));
    const int serve = FirstPlayFrame + 7, clear = FirstPlayFrame + 1400;
    run.Script({At(TitleWaitingFrame + 1, "tap F4"), At(TitleWaitingFrame + 1, "type BATTLE\\n"),
                At(SpaceFrame, "tap SPACE"), At(serve, "tap A"),
                At(serve + 60, "down X"), At(serve + 80, "up X"),            // bottom paddle
                At(serve + 200, "down RIGHT"), At(serve + 220, "up RIGHT"),  // top paddle
                At(serve + 240, "down LEFT"), At(serve + 250, "up LEFT"), At(clear, "tap F3"),
                At(clear + 100, "tap SPACE")});
    ASSERT_EQ(run.Run(clear + 300, std::to_string(serve + 300) + "," + std::to_string(clear + 50)), 0);

    // Typing BATTLE on the title sets the first of the seven mode flags and leaves the others off.
    EXPECT_EQ(run.At(serve).Text("flags"), "1000000");
    // The arrows moved only the top paddle, X only the bottom one.
    // A key down on frame D and up on frame U moves on frames D to U - 1.
    EXPECT_EQ(run.At(serve + 79).Number("p0_x"), run.At(serve + 59).Number("p0_x") + 6 * 20);
    // Both readings bracket the hold: frame serve + 199 is the last before the key goes down,
    // serve + 219 the last with it held. That makes 20 moves of 6, or 120 to the right; the left
    // move below is 10 moves, or 60.
    EXPECT_EQ(run.At(serve + 219).Number("p1_x"), run.At(serve + 199).Number("p1_x") + 6 * 20);
    EXPECT_EQ(run.At(serve + 249).Number("p1_x"), run.At(serve + 239).Number("p1_x") - 6 * 10);
    EXPECT_EQ(run.At(serve + 219).Number("p0_x"), run.At(serve + 199).Number("p0_x"));
    EXPECT_EQ(run.At(serve + 79).Number("p1_x"), run.At(serve + 59).Number("p1_x"));

    // Forty frames after F3 the result is already up, and Space has not yet been pressed.
    const TraceFrame& end = run.At(clear + 40);
    EXPECT_EQ(end.Int("standing"), 0);
    ASSERT_GT(end.Number("score0"), 0) << "the bottom player scored, yet no hi-score may be kept";
    EXPECT_TRUE(run.Sounds("play_file", "media\\se\\clear1.mp3").empty());
    EXPECT_TRUE(run.Sounds("play_file", "media\\se\\soft-c02.wav").empty());
    EXPECT_TRUE(run.Sounds("play_file", "media\\se\\soft-m02.wav").empty());
    EXPECT_EQ(run.At(clear + 100).Int("sub"), 4);   // Space left the result

    bool whole = false;
    SaveRecord after = ReadSave(run.Dir() / "Data.dat", &whole);
    EXPECT_TRUE(whole);
    // Comparing raw bytes covers the settings and the counter as well as the 77 in the score
    // table.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&after), sizeof after),
              std::string(reinterpret_cast<const char*>(&save), sizeof save));

    Picture play = run.Frame(serve + 300);
    EXPECT_GT(play.Tinted(1, 580, 240, 640, 300), 100) << "battle mark in green";
    Picture result = run.Frame(clear + 50);
    const double s0 = end.Number("score0"), s1 = end.Number("score1");
    // The two player pictures are checked only when one side has won; a draw is left unchecked.
    if (s0 != s1) {
        EXPECT_GT(result.Lit(10, 80, 390, 160), 2000) << "top player's picture";
        EXPECT_GT(result.Lit(10, 315, 390, 395), 2000) << "bottom player's picture";
    }
}

// One run covers three keys in turn: pause at 681, resume at 721, clear at 751, and restart at 831
// from within the result.
TEST_F(MatchE2E, PauseClearRestartKeys) {
    MatchRun run;
    const int serve = FirstPlayFrame + 7, pause = serve + 60, resume = pause + 40, clear = resume + 30;
    run.Script({At(SpaceFrame, "tap SPACE"), At(serve, "tap A"), At(pause, "tap SPACE"), At(pause + 5, "down Z"),
                At(pause + 10, "up Z"), At(resume, "tap SPACE"), At(clear, "tap F3"), At(clear + 80, "tap F12")});
    ASSERT_EQ(run.Run(clear + 300, std::to_string(pause + 1)), 0);

    // Paused: nothing moves, not even the paddle under Z, and the picture shows.
    EXPECT_EQ(run.At(pause).Int("paused"), 1);
    // Z is held from pause + 5 to pause + 10, inside this range, so a paddle that still listened
    // to keys would show up here.
    for (int frame = pause; frame < resume; ++frame) {
        EXPECT_EQ(run.At(frame).Number("ball_x"), run.At(pause).Number("ball_x"));
        EXPECT_EQ(run.At(frame).Number("ball_y"), run.At(pause).Number("ball_y"));
        EXPECT_EQ(run.At(frame).Number("p0_x"), run.At(pause).Number("p0_x"));
    }
    EXPECT_EQ(run.At(resume).Int("paused"), 0);
    // The resuming frame already moves the ball; no frame is lost between unpausing and play.
    EXPECT_NE(run.At(resume).Number("ball_y"), run.At(pause).Number("ball_y"));
    Picture paused = run.Frame(pause + 1);
    EXPECT_GT(paused.Lit(10, 200, 70, 280), 300) << "pause picture left of the blocks";

    // F3: every block gone at once without a sound, the ball gone next frame.
    EXPECT_EQ(run.At(clear - 1).Int("standing"), 100 - static_cast<int>(run.Sounds("play", BreakSound).size()));
    EXPECT_EQ(run.At(clear).Int("standing"), 0);
    for (const SoundLine& line : run.Sounds("play", BreakSound)) EXPECT_LT(line.frame, clear);
    EXPECT_NE(run.At(clear).Int("ball_state"), -1);
    EXPECT_EQ(run.At(clear + 1).Int("ball_state"), -1);
    const int result = ResultFrame(run);
    EXPECT_GT(result, clear);
    // The result must have begun before F12 is pressed at clear + 80, or the restart would be
    // tested from play instead.
    EXPECT_LT(result, clear + 80);
    // Space in the result does not pause.
    EXPECT_EQ(run.At(result + 2).Int("paused"), 0);

    // F12 in the result: fade out, set up again, same settings, fresh field.
    EXPECT_EQ(run.At(clear + 80).Int("sub"), 4);
    // After 60 frames of fade-out the match goes to phase 1, not 0: a restart repeats the set-up
    // without the Loading phase.
    EXPECT_EQ(run.At(clear + 140).Int("sub"), 1);
    const TraceFrame& again = run.At(clear + 141);
    EXPECT_EQ(again.Int("sub"), 2);
    EXPECT_EQ(again.Int("standing"), 100);
    EXPECT_EQ(again.Number("score0"), 0);
    EXPECT_EQ(again.Number("score1"), 0);
    EXPECT_EQ(again.Int("ball_state"), -1);
    auto loads = run.Sounds("load", "media\\bgm\\Galaxy_loop.ogg");
    ASSERT_EQ(loads.size(), 2u);
    EXPECT_EQ(loads[1].frame, clear + 141);
    // The first round's music was released before the second was loaded.
    auto loops = run.Sounds("loop");
    // The last loop is the new round's music, so the one before it belongs to the first round.
    const std::string first_music = loops[loops.size() - 2].subject;
    auto releases = run.Sounds("release", first_music);
    ASSERT_FALSE(releases.empty());
    EXPECT_EQ(releases[0].frame, clear + 140);
    EXPECT_EQ(run.At(clear + 200).Int("sub"), 2);
    // The set-up frame clear + 141 is followed by 60 fade-in frames, 142 to 201, the last of which
    // switches to phase 3.
    EXPECT_EQ(run.At(clear + 201).Int("sub"), 3);
}

// With a combo of 99 the single kind-5 block is worth 5 * 99 = 495, a value whose roll-up uses
// hundreds, tens and ones.
TEST_F(MatchE2E, FullComboBlockRollsIn495) {
    MatchRun run;
    // One kind-5 block in the path of the ball served up and left.
    std::string layout;
    // Writes ten entries to a row; -1 leaves a place empty. Index 94 is the fifth place of the
    // tenth row.
    for (int i = 0; i < 100; ++i) layout += (i == 94 ? "5" : "-1") + std::string(i % 10 == 9 ? "\n" : " ");
    run.WriteFile("block.txt", layout);
    const int serve = FirstPlayFrame + 7;
    run.Script({At(TitleWaitingFrame + 1, "tap F4"), At(TitleWaitingFrame + 1, "type FULLCOMBO\\n"),
                At(SpaceFrame, "tap SPACE"), At(serve, "tap A")});
    ASSERT_EQ(run.Run(serve + 3000), 0);
    EXPECT_EQ(run.ReadFile("block.txt"), layout);

    // With one block on the field, the hit is the first frame with nothing standing. FirstFrame
    // returns 0 if the ball missed, so this is asserted before At uses it.
    const int hit = run.FirstFrame("standing", "0", serve);
    ASSERT_GT(hit, 0);
    const TraceFrame& broke = run.At(hit);
    EXPECT_EQ(broke.Number("combo0"), 99);
    // Either side may be credited with the block, so the side is read from where the points are
    // pending. None of them has been rolled into the score yet in this frame.
    const int side = broke.Number("pending0") > 0 ? 0 : 1;
    const std::string score = "score" + std::to_string(side);
    EXPECT_EQ(broke.Number("pending" + std::to_string(side)), 495);

    std::vector<double> steps;
    std::vector<int> frames;
    // A hundred frames are enough: 18 steps spaced 4 frames apart span 68.
    for (int frame = hit + 1; frame < hit + 100; ++frame) {
        double step = run.At(frame).Number(score) - run.At(frame - 1).Number(score);
        if (step != 0) {
            steps.push_back(step);
            frames.push_back(frame);
        }
    }
    // 4 * 100 + 9 * 10 + 5 * 1 = 495. The last hundred is broken into tens, as 95 is below 100,
    // and the last 5 into ones.
    std::vector<double> expected(4, 100);
    expected.insert(expected.end(), 9, 10);
    expected.insert(expected.end(), 5, 1);
    EXPECT_EQ(steps, expected);
    for (size_t i = 1; i < frames.size(); ++i) EXPECT_EQ(frames[i] - frames[i - 1], 4);
    auto ticks = run.Sounds("play", TickSound);
    ASSERT_EQ(ticks.size(), frames.size());
    for (size_t i = 0; i < ticks.size(); ++i) EXPECT_EQ(ticks[i].frame, frames[i]);
    // The result waits for the pending points and begins in the frame after the last step.
    EXPECT_EQ(ResultFrame(run), frames.back() + 1);
}

}  // namespace
