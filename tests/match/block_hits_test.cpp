// Block hits from the contact history, reflection off blocks, points and the
// all_cleared test.
#include "match/match.h"
#include "match/match_internal.h"
#include "shell/shell.h"
#include "tests/match/fake_kit.h"

using fake::kit;

namespace {

// Places a standing block on the grid: cells are 24 wide and high, starting at (75, 120), so (9,
// 0) covers 291..315 x 120..144. The contact entry of the cell is left alone and must be set
// separately.
void Stand(int column, int row, int value) {
    FieldObject& cell = block[column][row];
    cell.left = 75 + 24 * column;
    cell.right = cell.left + 24;
    cell.top = 120 + 24 * row;
    cell.bottom = cell.top + 24;
    cell.state = 1;
    cell.value = value;
}

// Moves only the 16 by 16 box; ball.x and ball.y stay as they were, so these tests depend on the
// box edges alone.
void BallBoxAt(int left, int top) {
    ball.left = left;
    ball.right = left + 16;
    ball.top = top;
    ball.bottom = top + 16;
}

class BlockHitTest : public MatchTest {
protected:
    // The base set-up zeroes all match data, so it has to run before anything is placed.
    void SetUp() override {
        MatchTest::SetUp();
        ball.state = PlayerBall;
        combo[0] = 2;
        Stand(4, 9, 5);        // box 171..195 x 336..360
        Stand(9, 0, 1);        // far away, keeps the field from being cleared
        BallBoxAt(175, 355);   // overlaps block (4, 9) from below
    }
};

TEST_F(BlockHitTest, FaceHitReversesVyAndDrawsAFreshVx) {
    // The contact entry is the relation found in the frame before. SameColumn means the ball was
    // above or below the block, so the overlap now is a hit on its top or bottom face.
    contact[4][9] = SameColumn;
    ball.vx = 3;
    ball.vy = -3;
    fake::QueueRandom({1, 6});   // vy = 1 + 1, then vx = 6 - 4
    ScanBlockHits();
    EXPECT_EQ(block[4][9].state, 0);
    EXPECT_EQ(pending[0], 10);   // kind 5 times combo 2
    EXPECT_EQ(ball.vy, 2.0f);
    EXPECT_EQ(ball.vx, 2.0f);
    // The limits show the ranges: vy gets a size of 1 + 0..3, and vx gets 0..8 less 4, so -4..4.
    EXPECT_EQ(kit.random_limits, (std::vector<int>{3, 8}));
    auto plays = fake::SoundsOf("play");
    ASSERT_EQ(plays.size(), 1u);
    EXPECT_EQ(plays[0].handle, sounds.block_break);
    EXPECT_EQ(all_cleared, 0);
}

TEST_F(BlockHitTest, ReflectionByKindOfFirstHit) {
    // `before` is the contact of the previous frame, and `draws` are the random numbers in the
    // order the reflection asks for them.
    struct Case {
        int before, state;
        float vx, vy;
        bool speed;
        std::initializer_list<int> draws;
        float vx_after, vy_after;
        const char* what;
    };
    // A face hit draws vy first: {0, 1} gives vy = -(1 + 0) and vx = 1 - 4 = -3. A side or corner
    // draws vx first: {0, 2} on a side gives vx = -(1 + 0) and a vy of size 1 + 2. In speed mode
    // nothing is drawn and each new component has size 4, while a face hit leaves vx as it was.
    const Case cases[] = {
        {SameColumn, PlayerBall, 3, 2, false, {0, 1}, -3, -1, "face, falling: vy negative, then vx free"},
        {SameColumn, PlayerBall, 3, 0, false, {2, 8}, 4, -3, "face with vy 0 counts as falling"},
        {SameRow, PlayerBall, 3, 2, false, {0, 2}, -1, -3, "side, player: vx flips, vy towards the top"},
        {SameRow, OpponentMissed, -3, -2, false, {1, 3}, 2, -4, "side, owner 10 counts as the player's"},
        {SameRow, OpponentBall, -3, -2, false, {1, 3}, 2, 4, "side, opponent: vy towards the bottom"},
        {Touching, PlayerBall, 3, -3, false, {0, 1}, -1, 2, "corner up-right leaves down-left"},
        {Touching, PlayerBall, -3, 3, false, {0, 1}, 1, -2, "corner down-left leaves up-right"},
        {Touching, PlayerBall, -3, 0, false, {0}, 1, 0, "corner with vy 0 keeps vy"},
        {SameColumn, PlayerBall, 3, -2, true, {}, 3, 4, "speed face keeps vx"},
        {SameColumn, PlayerBall, 3, 0, true, {}, 3, -4, "speed face with vy 0"},
        {SameRow, OpponentBall, 3, -2, true, {}, -4, 4, "speed side"},
        {SameRow, PlayerMissed, -3, 2, true, {}, 4, 4, "speed side, owner 11 counts as the opponent's"},
        {Touching, PlayerBall, 3, -3, true, {}, -4, 4, "speed corner"},
    };
    for (const Case& c : cases) {
        // The previous case removed the block and left its recording behind. The reset also clears
        // the mode flag and contact, so it must come before the case is applied.
        SetUp();
        ModeFlags.speed_mode = c.speed;
        contact[4][9] = c.before;
        ball.state = c.state;
        ball.vx = c.vx;
        ball.vy = c.vy;
        fake::QueueRandom(c.draws);
        ScanBlockHits();
        EXPECT_EQ(block[4][9].state, 0) << c.what;
        EXPECT_EQ(ball.vx, c.vx_after) << c.what;
        EXPECT_EQ(ball.vy, c.vy_after) << c.what;
        // Equal counts show that the reflection took exactly the listed numbers; KitRandom would
        // otherwise quietly supply 0 for an extra draw.
        EXPECT_EQ(kit.random_limits.size(), c.draws.size()) << c.what;
    }
}

TEST_F(BlockHitTest, DiagonalArrivalBreaksOnlyIfStillTouchingNextFrame) {
    // From Apart, the first overlap gives no clue which edge was crossed, so the scan only records
    // Touching. The block breaks in the next scan if the boxes still overlap.
    contact[4][9] = Apart;
    ball.vx = 3;
    ball.vy = -3;
    ScanBlockHits();
    EXPECT_EQ(block[4][9].state, 1);
    EXPECT_EQ(contact[4][9], Touching);
    EXPECT_TRUE(kit.sounds.empty());

    // Moved away: the block stays and nothing is heard.
    BallBoxAt(150, 380);
    // The box is now 150..166 x 380..396, left of and below the block at 171..195 x 336..360, so
    // they share neither a column nor a row and the contact falls back to Apart.
    ScanBlockHits();
    EXPECT_EQ(block[4][9].state, 1);
    EXPECT_EQ(contact[4][9], Apart);
    EXPECT_TRUE(kit.sounds.empty());

    // Arrive diagonally again and stay: a corner hit the frame after.
    BallBoxAt(175, 355);
    ScanBlockHits();
    EXPECT_EQ(block[4][9].state, 1);
    // Both components turn round with the smallest size, 1 + 0: vx goes from 3 to -1 and vy from
    // -3 to 1.
    fake::QueueRandom({0, 0});
    ScanBlockHits();
    EXPECT_EQ(block[4][9].state, 0);
    EXPECT_EQ(ball.vx, -1.0f);
    EXPECT_EQ(ball.vy, 1.0f);
}

TEST_F(BlockHitTest, ContactIsRecordedOnlyForStandingBlocks) {
    // The box 175..191 x 300..316 lies within the block's columns 171..195 but ends above its top
    // at 336.
    BallBoxAt(175, 300);   // same column as (4, 9), above it
    ScanBlockHits();
    EXPECT_EQ(contact[4][9], SameColumn);
    EXPECT_EQ(contact[9][0], Apart);
    EXPECT_EQ(contact[0][0], 0);   // empty cell: left as it was
    contact[0][0] = SameRow;
    ScanBlockHits();
    EXPECT_EQ(contact[0][0], SameRow);

    // A gone block is never hit, whatever its old contact.
    block[4][9].state = 0;
    contact[4][9] = SameColumn;
    BallBoxAt(175, 355);
    ScanBlockHits();
    // The entry keeps its old value because the scan skips cells whose state is 0, both for hits
    // and for recording.
    EXPECT_EQ(contact[4][9], SameColumn);
    EXPECT_TRUE(kit.sounds.empty());
    EXPECT_EQ(pending[0], 0);
}

TEST_F(BlockHitTest, SeveralBlocksInOneFrameAllScoreButReflectOnce) {
    Stand(5, 9, 7);          // box 195..219
    BallBoxAt(187, 355);     // straddles the shared edge at 195
    // Each cell has its own history, so both entries must be set for both blocks to break in this
    // scan.
    contact[4][9] = SameColumn;
    contact[5][9] = SameColumn;
    ball.vy = -3;
    fake::QueueRandom({1, 6});
    ScanBlockHits();
    EXPECT_EQ(block[4][9].state, 0);
    EXPECT_EQ(block[5][9].state, 0);
    EXPECT_EQ(pending[0], 24);   // (5 + 7) * 2
    EXPECT_EQ(ball.vy, 2.0f);    // reversed once
    // Two limits mean one draw for vy and one for vx in the whole frame. A second reflection would
    // have drawn again and turned vy back upwards.
    EXPECT_EQ(kit.random_limits.size(), 2u);
    EXPECT_EQ(fake::SoundsOf("play").size(), 2u);
}

TEST_F(BlockHitTest, FirstHitInScanOrderDecidesTheReflection) {
    // Row 8 is scanned before row 9: the side hit on (5, 8) decides,
    // though the face hit on (4, 9) comes from a lower column.
    Stand(5, 8, 3);          // box 195..219 x 312..336
    // The box 180..196 x 330..346 overlaps (5, 8) by one pixel across and (4, 9) by fifteen, so
    // the larger overlap does not win.
    BallBoxAt(180, 330);     // meets both
    contact[5][8] = SameRow;
    contact[4][9] = SameColumn;
    ball.vx = 3;
    ball.vy = -3;
    // The numbers tell the two outcomes apart: a face hit would use them as vy = 1 + 0 and vx = 2
    // - 4 = -2.
    fake::QueueRandom({0, 2});   // side: vx = -1, vy = -3
    ScanBlockHits();
    EXPECT_EQ(block[5][8].state, 0);
    EXPECT_EQ(block[4][9].state, 0);
    EXPECT_EQ(ball.vx, -1.0f);
    EXPECT_EQ(ball.vy, -3.0f);
    // Both blocks still score, whichever decided the reflection: (3 + 5) * 2.
    EXPECT_EQ(pending[0], 16);
}

TEST_F(BlockHitTest, LastBlockSetsAllClearedAndTheBallVanishesNextFrame) {
    // With the far block gone, (4, 9) is the only one standing.
    block[9][0].state = 0;
    contact[4][9] = SameColumn;
    pending[0] = 0;
    ScanBlockHits();
    EXPECT_EQ(all_cleared, 1);
    EXPECT_EQ(pending[0], 10);
    EXPECT_EQ(ball.state, PlayerBall);   // still drawn in the frame it breaks

    // The end test sees all_cleared and takes the ball out of play, but returns 0 because 10
    // points have yet to be rolled into the score.
    EXPECT_EQ(RunEndTestAndRollUp(), 0);   // points still pending
    EXPECT_EQ(ball.state, NotInPlay);
}

TEST_F(MatchTest, AddBlockPointsByOwner) {
    struct Case { int state; double combo0, combo1; int value; double pending0, pending1; const char* what; };
    // The plain value applies only while the side that missed has a combo of 0. In the {4, 2} case
    // the opponent's combo is 2, so the points are 7 * 2 = 14 and go to pending[1].
    const Case cases[] = {
        {PlayerBall, 3, 5, 7, 21, 0, "player's ball: v x combo[0]"},
        {OpponentBall, 3, 5, 7, 0, 35, "opponent's ball: v x combo[1]"},
        {OpponentMissed, 2, 0, 7, 7, 0, "after the opponent's miss: plain points to the player"},
        {OpponentMissed, 99, 0, 7, 7, 0, "plain points whatever the combo"},
        {PlayerMissed, 0, 4, 7, 0, 7, "after the player's miss: plain points to the opponent"},
        {PlayerBall, 0, 0, 5, 0, 0, "served ball before any return earns nothing"},
        {PlayerBall, 0, 3, 5, 0, 0, "combo 0 without a miss earns nothing"},
        {OpponentBall, 0, 3, 7, 0, 21, "no miss: the combo rule, not the plain one"},
        {OpponentMissed, 4, 2, 7, 0, 14, "owner 10 without a zero combo books as the opponent's"},
        {PlayerBall, 99, 99, 5, 495, 0, "full combo"},
        {PlayerBall, 2, 0, 0, 0, 0, "kind 0 is worth nothing"},
    };
    for (const Case& c : cases) {
        fake::Reset();
        pending[0] = pending[1] = 0;
        ball.state = c.state;
        combo[0] = c.combo0;
        combo[1] = c.combo1;
        // The block is not standing, as the reset left its state at 0; the points come from its
        // value alone.
        block[3][6].value = c.value;
        AddBlockPoints(3, 6);
        EXPECT_EQ(pending[0], c.pending0) << c.what;
        EXPECT_EQ(pending[1], c.pending1) << c.what;
        // Booking points must leave both combos as they were, since the next block in the same
        // frame is scored with them.
        EXPECT_EQ(combo[0], c.combo0) << c.what;
        EXPECT_EQ(combo[1], c.combo1) << c.what;
    }
}

TEST_F(MatchTest, AllClearedFollowsTheStandingBlocks) {
    // Starts with an outdated 1 to show that a scan also withdraws the flag when a block stands,
    // and does not only set it.
    all_cleared = 1;
    Stand(0, 9, 4);
    // Far from the block at 75..99 x 336..360, so the scan changes the flag without breaking
    // anything.
    BallBoxAt(300, 400);
    ScanBlockHits();
    EXPECT_EQ(all_cleared, 0);
    block[0][9].state = 0;
    ScanBlockHits();
    EXPECT_EQ(all_cleared, 1);
}

}  // namespace
