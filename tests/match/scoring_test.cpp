// The end test and the roll-up of pending points into the scores.
#include <vector>

#include "match/match.h"
#include "match/match_internal.h"
#include "shell/shell.h"
#include "tests/match/fake_kit.h"

using fake::kit;

namespace {

struct Transfer { int frame, side; double amount; };

// Runs the start-of-frame step until nothing is pending and returns every
// score change with its frame (from 1).
std::vector<Transfer> RollUntilDone(int max_frames = 2000) {
    std::vector<Transfer> transfers;
    // The frame limit keeps a roll-up that makes no progress from looping forever.
    for (int frame = 1; frame <= max_frames && (pending[0] > 0 || pending[1] > 0); ++frame) {
        double before[2] = {score[0], score[1]};
        EXPECT_EQ(RunEndTestAndRollUp(), 0);
        for (int side = 0; side < 2; ++side) {
            if (score[side] != before[side]) transfers.push_back({frame, side, score[side] - before[side]});
        }
    }
    return transfers;
}

// 3020 goes over as three 1000s and two 10s; the empty hundreds place costs no frames, so the
// transfers land on frames 1, 5, 9, 13 and 17. The score's starting 5 must not affect the amounts.
TEST_F(MatchTest, RollUpTakesTheLargestPowerOfTenEveryFourthFrame) {
    score[0] = 5;
    pending[0] = 3020;
    auto transfers = RollUntilDone();
    const double amounts[] = {1000, 1000, 1000, 10, 10};
    ASSERT_EQ(transfers.size(), 5u);
    for (size_t i = 0; i < transfers.size(); ++i) {
        EXPECT_EQ(transfers[i].side, 0);
        EXPECT_EQ(transfers[i].frame, static_cast<int>(1 + 4 * i));
        EXPECT_EQ(transfers[i].amount, amounts[i]);
    }
    EXPECT_EQ(score[0], 3025);
    EXPECT_EQ(pending[0], 0);
    auto plays = fake::SoundsOf("play");
    ASSERT_EQ(plays.size(), 5u);
    EXPECT_EQ(plays[0].handle, sounds.rollup_tick);
}

TEST_F(MatchTest, FullComboBlockRollsInAsHundredsTensAndOnes) {
    pending[0] = 495;
    auto transfers = RollUntilDone();
    std::vector<double> amounts;
    for (const Transfer& t : transfers) amounts.push_back(t.amount);
    std::vector<double> expected(4, 100);
    expected.insert(expected.end(), 9, 10);
    expected.insert(expected.end(), 5, 1);
    EXPECT_EQ(amounts, expected);
    // 4 hundreds, 9 tens and 5 ones make 18 transfers, so the last comes 17 intervals after frame
    // 1, on frame 69.
    EXPECT_EQ(transfers.back().frame, 1 + 4 * 17);
    EXPECT_EQ(score[0], 495);
}

// Only 9 points fit below 99999999, so the pending 500 is cut to 9 and goes over as nine ones
// instead of five 100s.
TEST_F(MatchTest, RollUpStopsAtTheCap) {
    score[0] = 99999990;
    pending[0] = 500;
    auto transfers = RollUntilDone();
    ASSERT_EQ(transfers.size(), 9u);
    for (const Transfer& t : transfers) EXPECT_EQ(t.amount, 1);
    EXPECT_EQ(score[0], 99999999);
    EXPECT_EQ(pending[0], 0);

    pending[0] = 40;   // at the cap, new points are cut to nothing
    EXPECT_EQ(RunEndTestAndRollUp(), 0);
    EXPECT_EQ(pending[0], 0);
    EXPECT_EQ(score[0], 99999999);
}

// Each side's turn takes one off the same countdown, side 0 first. Side 0's transfer on frame 1
// leaves 5 after side 1's turn; frames 2 and 3 bring it to 1, and on frame 4 side 0's turn makes
// it 0, so side 1 can transfer in that same frame. That is why the gaps alternate between 3 and 4
// frames.
TEST_F(MatchTest, BothSidesAlternateOnTheSharedCountdown) {
    pending[0] = 20;
    pending[1] = 20;
    auto transfers = RollUntilDone();
    ASSERT_EQ(transfers.size(), 4u);
    const Transfer expected[] = {{1, 0, 10}, {4, 1, 10}, {8, 0, 10}, {11, 1, 10}};
    for (size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(transfers[i].frame, expected[i].frame) << i;
        EXPECT_EQ(transfers[i].side, expected[i].side) << i;
        EXPECT_EQ(transfers[i].amount, expected[i].amount) << i;
    }
}

TEST_F(MatchTest, CountdownCarriesOverAndRunsDownWithNothingPending) {
    rollup_countdown = 3;
    pending[0] = 1;
    RunEndTestAndRollUp();   // 3 -> 2 -> 1
    EXPECT_EQ(score[0], 0);
    EXPECT_EQ(rollup_countdown, 1);
    RunEndTestAndRollUp();   // 1 -> 0, then side 1 has nothing
    EXPECT_EQ(rollup_countdown, 0);
    RunEndTestAndRollUp();
    EXPECT_EQ(score[0], 1);
    EXPECT_EQ(rollup_countdown, 5);
}

// The match ends when the blocks are cleared with nothing pending on either side, or when both
// scores are at the cap, whatever is pending.
TEST_F(MatchTest, EndTest) {
    struct Case { int cleared; double pending0, pending1, score0, score1; int over; const char* what; };
    const Case cases[] = {
        {1, 0, 0, 10, 20, 1, "cleared, nothing pending"},
        {1, 5, 0, 10, 20, 0, "cleared, player's points pending"},
        {1, 0, 5, 10, 20, 0, "cleared, opponent's points pending"},
        {0, 0, 0, 10, 20, 0, "blocks standing"},
        {0, 7, 0, 99999999, 99999999, 1, "both at the cap, blocks standing"},
        {0, 0, 0, 99999999, 99999998, 0, "only one at the cap"},
    };
    for (const Case& c : cases) {
        fake::Reset();
        all_cleared = c.cleared;
        pending[0] = c.pending0;
        pending[1] = c.pending1;
        score[0] = c.score0;
        score[1] = c.score1;
        ball.state = PlayerBall;
        EXPECT_EQ(RunEndTestAndRollUp(), c.over) << c.what;
        // Clearing takes the ball out of play at once, even in the rows where pending points keep
        // the match going.
        EXPECT_EQ(ball.state, c.cleared ? NotInPlay : PlayerBall) << c.what;
        if (c.over) {   // nothing else happens in that frame
            // In the row with both scores at the cap, a roll-up step would have cut the 7 pending
            // points to 0.
            EXPECT_EQ(pending[0], c.pending0) << c.what;
            EXPECT_TRUE(kit.sounds.empty()) << c.what;
        }
    }
}

TEST_F(MatchTest, FinishedMatchDoesNothingElseInUpdatePlay) {
    all_cleared = 1;
    // A paddle with speed and a held key gives UpdatePlay something to move, so an unchanged x
    // shows that it returned before the paddle step.
    paddle[0].state = 1;
    paddle[0].x = 100;
    paddle[0].vx = 6;
    KeyHold[0x2D] = 3;
    EXPECT_EQ(UpdatePlay(), 1);
    EXPECT_EQ(paddle[0].x, 100.0f);
    EXPECT_EQ(paddle[0].right, 0);   // boxes not refreshed
}

}  // namespace
