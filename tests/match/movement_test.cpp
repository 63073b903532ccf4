// Paddles, the computer opponent, the ball's walls and misses, the serve, the
// collision boxes and the paddle returns.
#include <cmath>

#include "match/match.h"
#include "match/match_internal.h"
#include "shell/shell.h"
#include "tests/match/fake_kit.h"

using fake::kit;

namespace {

// Only the four edges are filled in. Value-initialisation leaves the other fields at zero, so a
// box meant to be a standing block still needs its state set by the caller.
FieldObject Box(int left, int top, int right, int bottom) {
    FieldObject object{};
    object.left = left;
    object.top = top;
    object.right = right;
    object.bottom = bottom;
    return object;
}

// Both ends of a box belong to it, so boxes meeting at 10 share a pixel and count as Touching,
// while 11 against 10 does not. When only the vertical ranges meet the result is SameRow, and when
// only the horizontal ranges meet it is SameColumn.
TEST(BoxOverlapTest, ClassifiesInclusiveBoxes) {
    const FieldObject a = Box(0, 0, 10, 10);
    struct Case { FieldObject b; int expected; const char* what; };
    const Case cases[] = {
        {Box(2, 2, 3, 3), Touching, "inside"},
        {Box(10, 10, 20, 20), Touching, "corners share one point"},
        {Box(10, -5, 20, 0), Touching, "edges share a line segment end"},
        {Box(11, 0, 20, 10), SameRow, "one column to the right"},
        {Box(-20, 5, -1, 6), SameRow, "to the left"},
        {Box(0, 11, 10, 20), SameColumn, "one row below"},
        {Box(5, -9, 6, -1), SameColumn, "above"},
        {Box(11, 11, 20, 20), Apart, "diagonal, one pixel off"},
        {Box(-9, -9, -1, -1), Apart, "diagonal above left"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(BoxOverlap(a, c.b), c.expected) << c.what;
        // The relation must not depend on argument order, so each pair is asked both ways round.
        EXPECT_EQ(BoxOverlap(c.b, a), c.expected) << c.what << " (swapped)";
    }
}

class ServeTest : public MatchTest {
protected:
    // The base set-up runs first so that the values written here are the ones that stand. The
    // paddle is put at 100 instead of its round start of 176, which shows that the serve takes its
    // position from the paddle.
    void SetUp() override {
        MatchTest::SetUp();
        ball.state = NotInPlay;
        ball.x = 192;
        ball.y = 459;
        paddle[0].x = 100;
    }
};

TEST_F(ServeTest, AServesUpAndLeftFromThePaddle) {
    KeyHold[0x1E] = 1;
    fake::QueueRandom({2, 0});   // vx = -(1 + 2), then vy = -(1 + 0)
    ServeBall();
    EXPECT_EQ(ball.state, PlayerBall);
    // 116 is the paddle's 100 plus 16, which centres the 16 pixel ball on the 48 pixel paddle: (48
    // - 16) / 2 = 16.
    EXPECT_EQ(ball.x, 116.0f);
    EXPECT_EQ(ball.y, 427.0f);
    EXPECT_EQ(ball.vx, -3.0f);
    EXPECT_EQ(ball.vy, -1.0f);
    // A limit of 3 is inclusive, since a draw of 3 also occurs in these tests. Each speed is 1
    // plus the draw and so runs from 1 to 4, never 0.
    EXPECT_EQ(kit.random_limits, (std::vector<int>{3, 3}));
    auto files = fake::SoundsOf("file");
    ASSERT_EQ(files.size(), 1u);
    EXPECT_EQ(files[0].path, "media\\se\\se07.wav");
}

TEST_F(ServeTest, SServesUpAndRight) {
    KeyHold[0x1F] = 1;
    fake::QueueRandom({2, 3});
    ServeBall();
    EXPECT_EQ(ball.vx, 3.0f);
    EXPECT_EQ(ball.vy, -4.0f);
}

// The A serve takes the draws 2 and 0, then the S serve takes 1 and 3 and overwrites the velocity
// with 1 + 1 = 2 and -(1 + 3) = -4. Having served with A must not stop the S key in the same call.
TEST_F(ServeTest, BothKeysInOneFrameLetTheSServeStand) {
    KeyHold[0x1E] = 1;
    KeyHold[0x1F] = 1;
    fake::QueueRandom({2, 0, 1, 3});
    ServeBall();
    EXPECT_EQ(ball.vx, 2.0f);
    EXPECT_EQ(ball.vy, -4.0f);
    // Two sounds prove that both serves ran, and not just the second one.
    EXPECT_EQ(fake::SoundsOf("file").size(), 2u);
}

// In speed mode both components have the size of SaveData.speed, and the key still picks the
// horizontal sign. An empty limit list shows that the random source was not touched.
TEST_F(ServeTest, SpeedModeServesAtFullSpeedWithoutDrawing) {
    ModeFlags.speed_mode = 1;
    SaveData.speed = 7;
    KeyHold[0x1E] = 1;
    ServeBall();
    EXPECT_EQ(ball.vx, -7.0f);
    EXPECT_EQ(ball.vy, -7.0f);
    EXPECT_TRUE(kit.random_limits.empty());
}

// Each case spoils one condition of the serve and keeps the others met. A hold count of 1 marks
// the frame in which the key went down, so 2 must not serve.
TEST_F(ServeTest, NoServeWhenHeldInPlayOrCleared) {
    struct Case { int hold, state, cleared; const char* what; };
    const Case cases[] = {
        {2, NotInPlay, 0, "key held, not just pressed"},
        {1, PlayerBall, 0, "ball already in play"},
        {1, PlayerMissed, 0, "ball in play after a miss"},
        {1, NotInPlay, 1, "every block gone"},
    };
    for (const Case& c : cases) {
        fake::Reset();
        paddle[0].x = 100;
        // A serve from the paddle at 100 would put the ball at 116, so an x still at 50 shows that
        // nothing was moved.
        ball.x = 50;
        ball.state = c.state;
        all_cleared = c.cleared;
        KeyHold[0x1E] = c.hold;
        ServeBall();
        EXPECT_EQ(ball.state, c.state) << c.what;
        EXPECT_EQ(ball.x, 50.0f) << c.what;
        EXPECT_TRUE(kit.sounds.empty()) << c.what;
    }
}

// The ball moves first and is checked afterwards: 6 - 3 = 3 lies beyond the left limit 5 and is
// put back to 5, and 378 + 3 = 381 is put back to 379. Both components then get a new size of 1
// plus a draw. In the first case draws 1 and 2 give vx = 2 and vy = -3.
TEST_F(MatchTest, WallsPutTheBallBackAndKeepTheVerticalSign) {
    struct Case { float x, vx, vy; bool speed; std::initializer_list<int> draws; float x_after, vx_after, vy_after; };
    const Case cases[] = {
        {6, -3, -2, false, {1, 2}, 5, 2, -3},     // left wall: vx positive, vy stays negative
        {6, -3, 2, false, {0, 3}, 5, 1, 4},       // left wall going down
        {378, 3, 2, false, {0, 3}, 379, -1, 4},   // right wall: vx negative
        {378, 3, -1, false, {3, 0}, 379, -4, -1},
        {6, -3, 0, false, {0, 0}, 5, 1, -1},      // vy of 0 counts as not downwards
        {6, -3, 2, true, {}, 5, 4, 4},            // speed mode: exactly s
        {378, 3, 0, true, {}, 379, -4, -4},
    };
    for (const Case& c : cases) {
        fake::Reset();
        ModeFlags.speed_mode = c.speed;
        ball.state = PlayerBall;
        ball.x = c.x;
        // A height of 200 is far from the top and bottom limits, so the side wall is the only
        // thing hit.
        ball.y = 200;
        ball.vx = c.vx;
        ball.vy = c.vy;
        fake::QueueRandom(c.draws);
        MoveBall();
        EXPECT_EQ(ball.x, c.x_after) << c.x << "," << c.vx << "," << c.vy;
        EXPECT_EQ(ball.vx, c.vx_after) << c.x << "," << c.vx << "," << c.vy;
        EXPECT_EQ(ball.vy, c.vy_after) << c.x << "," << c.vx << "," << c.vy;
        EXPECT_EQ(ball.state, PlayerBall);
        auto plays = fake::SoundsOf("play");
        ASSERT_EQ(plays.size(), 1u);
        EXPECT_EQ(plays[0].handle, sounds.wall);
        // An ordinary bounce makes two draws and a speed mode bounce makes none. The length of the
        // draw list therefore doubles as the expected number of calls.
        EXPECT_EQ(kit.random_limits.size(), c.draws.size());
    }
}

// The start is right on the left and bottom limits, 5 and 459, with a velocity leading inwards, so
// no bounce may follow. Halves and quarters are exact in a float, which makes the equality checks
// valid.
TEST_F(MatchTest, BallInsideTheFieldJustMoves) {
    ball.state = OpponentBall;
    ball.x = 5;
    ball.y = 459;
    ball.vx = 0.5f;
    ball.vy = -0.25f;
    MoveBall();
    EXPECT_EQ(ball.x, 5.5f);
    EXPECT_EQ(ball.y, 458.75f);
    EXPECT_TRUE(kit.sounds.empty());
    ball.state = NotInPlay;
    MoveBall();
    EXPECT_EQ(ball.x, 5.5f);   // a ball not in play stays put
}

// Passing the top gives OpponentMissed, clears combo[1] and lifts combo[0] to at least 1. Passing
// the bottom does the reverse with PlayerMissed. A combo that is already 3 stays 3, because a miss
// adds nothing to it.
TEST_F(MatchTest, MissesBounceBackAndMoveTheCombos) {
    struct Case {
        float y, vy;
        double combo0, combo1;
        int state_after;
        double combo0_after, combo1_after;
        float y_after, vy_after;
    };
    // Draws: vy first (rand(3)), then the free horizontal (rand(8) - 4, drawn
    // again at 0): 4 gives 0 and is redrawn, 7 gives 3.
    const Case cases[] = {
        {6, -3, 0, 5, OpponentMissed, 1, 0, 5, 3},
        {6, -3, 3, 5, OpponentMissed, 3, 0, 5, 3},
        {6, -3, 0, 0, OpponentMissed, 1, 0, 5, 3},
        {458, 3, 7, 0, PlayerMissed, 0, 1, 459, -3},
        {458, 3, 7, 2, PlayerMissed, 0, 2, 459, -3},
    };
    for (const Case& c : cases) {
        fake::Reset();
        // Each case starts from PlayerBall, so the differing states afterwards come from the edge
        // that was passed.
        ball.state = PlayerBall;
        ball.x = 100;
        ball.y = c.y;
        ball.vy = c.vy;
        combo[0] = c.combo0;
        combo[1] = c.combo1;
        fake::QueueRandom({2, 4, 7});
        MoveBall();
        EXPECT_EQ(ball.state, c.state_after);
        EXPECT_EQ(combo[0], c.combo0_after);
        EXPECT_EQ(combo[1], c.combo1_after);
        EXPECT_EQ(ball.y, c.y_after);
        EXPECT_EQ(ball.vy, c.vy_after);
        EXPECT_EQ(ball.vx, 3.0f);
        // The second 8 is the redraw. The first horizontal draw was 4, and 4 - 4 = 0 would send
        // the ball straight up or down.
        EXPECT_EQ(kit.random_limits, (std::vector<int>{3, 8, 8}));
        auto plays = fake::SoundsOf("play");
        ASSERT_EQ(plays.size(), 1u);
        EXPECT_EQ(plays[0].handle, sounds.miss);
    }
}

// The ball passes the bottom at 457 + 6 = 463 and comes back with both components at the size of
// SaveData.speed. The single draw, limited to 1, picks the horizontal sign: 1 gives minus here,
// and 0 gives plus in the speed mode paddle return.
TEST_F(MatchTest, SpeedModeMissDrawsOnlyASign) {
    ModeFlags.speed_mode = 1;
    SaveData.speed = 6;
    ball.state = OpponentBall;
    ball.y = 457;
    ball.vy = 6;
    fake::QueueRandom({1});
    MoveBall();
    EXPECT_EQ(ball.vy, -6.0f);
    EXPECT_EQ(ball.vx, -6.0f);
    EXPECT_EQ(kit.random_limits, (std::vector<int>{1}));
}

TEST_F(MatchTest, GravityPullsByTheDecimalConstantTowardsTheOwnersFarSide) {
    ModeFlags.gravity = 1;
    SaveData.speed = 1;
    ball.x = 100;
    ball.y = 300;
    ball.vy = -1;
    ball.state = PlayerBall;
    MoveBall();
    // The sum is made in double and rounded to float once. Doing the arithmetic in float could end
    // on a neighbouring value and fail the exact comparison.
    const float once = static_cast<float>(-1.0 - 0.163333);
    EXPECT_EQ(ball.vy, once);
    // The two constants differ by about 0.00000033, while floats near 1.16 are about 0.00000012
    // apart, so the results round to different floats and the check can tell them apart.
    EXPECT_NE(ball.vy, static_cast<float>(-1.0 - 49.0 / 300.0));   // not 49/300
    // The new velocity is already used for this frame's move, so the pull has to be applied before
    // the position changes.
    EXPECT_EQ(ball.y, static_cast<float>(300.0 + once));
    MoveBall();
    EXPECT_EQ(ball.vy, static_cast<float>(once - 0.163333));
    EXPECT_EQ(ball.vx, 0.0f);   // gravity alone leaves vx alone

    for (int state : {OpponentMissed, PlayerMissed, OpponentBall}) {
        ball.state = state;
        ball.vy = 0;
        MoveBall();
        // The last decimal digit of the state picks the direction: 0 pulls up and other digits
        // pull down. Renumbering the states would change the pull. With vy set to 0 beforehand,
        // the velocity afterwards is the pull alone.
        float pull = state % 10 == 0 ? -0.163333f : 0.163333f;
        EXPECT_EQ(ball.vy, pull) << state;
    }
}

// Chaos applies the vertical pull even though the gravity flag is off, and adds a sideways pull of
// the same size. drift_right chooses its sign: 1 pulls right, 0 pulls left.
TEST_F(MatchTest, ChaosDriftsSidewaysAndTheWallsTurnTheDrift) {
    ModeFlags.chaos = 1;
    ball.state = PlayerBall;
    ball.x = 100;
    ball.y = 300;
    ball.vx = 1;
    drift_right = 0;
    MoveBall();
    EXPECT_EQ(ball.vx, static_cast<float>(1 - 0.163333));
    EXPECT_EQ(ball.vy, static_cast<float>(-0.163333));
    drift_right = 1;
    MoveBall();
    // The inner cast repeats the rounding that took place when the first frame stored vx as a
    // float. Without it the expected value might not match exactly.
    EXPECT_EQ(ball.vx, static_cast<float>(static_cast<float>(1 - 0.163333) + 0.163333));

    ball.x = 6;
    ball.vx = -3;
    drift_right = 0;
    MoveBall();
    // The left wall turns the drift to the right, away from itself, and the right wall then turns
    // it back to the left.
    EXPECT_EQ(drift_right, 1);
    ball.x = 378;
    ball.vx = 3;
    MoveBall();
    EXPECT_EQ(drift_right, 0);

    ModeFlags.chaos = 0;   // the walls touch the drift only in chaos mode
    ball.x = 6;
    ball.vx = -3;
    MoveBall();
    // The drift was already 0, and a left wall hit in chaos mode would have made it 1, so the 0
    // shows that the wall left it alone.
    EXPECT_EQ(drift_right, 0);
}

// The full step is the paddle's own vx, while the slow step is worked out from SaveData.speed: 4 /
// 2 = 2, 5 / 2 = 2 and 1 / 2 = 0. In battle the arrows and the right shift belong to the second
// player and must not affect this paddle.
TEST_F(MatchTest, BottomPaddleKeys) {
    struct Case { std::initializer_list<int> keys; int battle, speed; float x_after; const char* what; };
    const Case cases[] = {
        {{0x2D}, 0, 4, 106, "X"},
        {{0xCD}, 0, 4, 106, "Right arrow"},
        {{0x2C}, 0, 4, 94, "Z"},
        {{0xCB}, 0, 4, 94, "Left arrow"},
        {{0xCD, 0x2C}, 0, 4, 100, "Right arrow and Z cancel"},
        {{0x2D, 0x2A}, 0, 4, 102, "left shift slows"},
        {{0x2D, 0x36}, 0, 4, 102, "right shift slows"},
        {{0x2D, 0x2A}, 0, 5, 102, "slow step is s / 2 rounded down"},
        {{0x2D, 0x2A}, 0, 1, 100, "slow step 0 at speed 1"},
        {{0xCD}, 1, 4, 100, "battle: arrows leave the bottom paddle"},
        {{0x2D, 0x36}, 1, 4, 106, "battle: right shift does not slow it"},
        {{0x2D, 0x2A}, 1, 4, 102, "battle: left shift slows it"},
    };
    for (const Case& c : cases) {
        fake::Reset();
        ModeFlags.battle = c.battle;
        SaveData.speed = c.speed;
        paddle[0].x = 100;
        paddle[0].vx = 6;
        paddle[0].state = 1;
        paddle[1].x = 200;
        // A hold count of 5 still moves the paddle. Movement goes on for as long as the key is
        // down, unlike the serve, which wants a count of exactly 1.
        for (int key : c.keys) KeyHold[key] = 5;
        MovePaddles();
        EXPECT_EQ(paddle[0].x, c.x_after) << c.what;
    }
}

TEST_F(MatchTest, SecondPlayerUsesTheArrowsAndRightShift) {
    struct Case { std::initializer_list<int> keys; float x_after; const char* what; };
    const Case cases[] = {
        {{0xCD}, 206, "right arrow"},
        {{0xCB}, 194, "left arrow"},
        {{0xCD, 0x36}, 202, "right shift slows"},
        {{0xCD, 0x2A}, 206, "left shift does not"},
        {{0x2D}, 200, "X moves only the bottom paddle"},
    };
    for (const Case& c : cases) {
        fake::Reset();
        ModeFlags.battle = 1;
        // The second player moves by the bottom paddle's step, so this 6 gives 206 and 194. The
        // slow step of 2 again comes from the speed setting and not from either vx.
        paddle[0].vx = 6;
        paddle[1].vx = 3;   // the computer's step plays no part in battle
        paddle[1].x = 200;
        paddle[1].state = 1;
        for (int key : c.keys) KeyHold[key] = 1;
        MovePaddles();
        EXPECT_EQ(paddle[1].x, c.x_after) << c.what;
    }
}

// Clamping does not depend on the paddle's state, so a paddle at 400 is brought back to 347 while
// frozen. Its box then ends at 347 + 48 = 395, the same column as the ball's box at its right
// limit, 379 + 16.
TEST_F(MatchTest, FrozenPaddlesDoNotMoveButStayClamped) {
    paddle[0].state = 0;
    paddle[0].x = 100;
    paddle[0].vx = 6;
    paddle[1].state = 0;
    paddle[1].x = 400;
    KeyHold[0x2D] = 1;
    ball.left = 0;
    ball.right = 16;
    MovePaddles();
    EXPECT_EQ(paddle[0].x, 100.0f);
    EXPECT_EQ(paddle[1].x, 347.0f);
}

// The steps are the extremes that speeds 99 and 1 give, 148.5 and 1.5. A large step may overshoot
// far, as in 340 + 148.5 = 488.5, and must still end exactly on the limit 347.
TEST_F(MatchTest, PaddlesNeverLeaveTheField) {
    struct Case { int key; float x, step, x_after; };
    const Case cases[] = {{0x2D, 340, 148.5f, 347}, {0x2C, 6, 148.5f, 5}, {0x2C, 5, 1.5f, 5}, {0x2D, 346, 1.5f, 347}};
    for (const Case& c : cases) {
        fake::Reset();
        paddle[0].state = 1;
        paddle[0].x = c.x;
        paddle[0].vx = c.step;
        KeyHold[c.key] = 1;
        MovePaddles();
        EXPECT_EQ(paddle[0].x, c.x_after);
    }
}

// The limits are the paddle's left + 32 and right - 32. With a ball 16 wide, the paddle stands
// still just when the ball's box lies within its own columns, from 176..192 up to 208..224.
// Otherwise it takes one full step, however far away the ball is.
TEST_F(MatchTest, ComputerFollowsTheBallsPreviousBox) {
    struct Case { int ball_left; float x_after; const char* what; };
    // Paddle box 176..224, step 5: still while ball.left <= 208 and
    // ball.right >= 192.
    const Case cases[] = {
        {100, 171, "ball box 100..116: 116 < 192, moves left"},
        {175, 171, "ball.right 191"},
        {176, 176, "ball.right 192, still"},
        {208, 176, "ball.left 208, still"},
        {209, 181, "ball.left 209 > 208, moves right"},
        {330, 181, "far right, one step only"},
    };
    for (const Case& c : cases) {
        fake::Reset();
        paddle[1].state = 1;
        paddle[1].vx = 5;
        paddle[1].x = 176;
        paddle[1].left = 176;
        paddle[1].right = 224;
        ball.left = c.ball_left;
        ball.right = c.ball_left + 16;
        ball.state = NotInPlay;   // it follows the box even before the serve
        MovePaddles();
        EXPECT_EQ(paddle[1].x, c.x_after) << c.what;
    }
}

// The direction comes from the left and right fields, but the step is applied to x, giving 300 - 5
// = 295. MovePaddles therefore relies on boxes that were refreshed earlier.
TEST_F(MatchTest, ComputerComparesStaleBoxesAndNeedsStateOne) {
    paddle[1].vx = 5;
    paddle[1].x = 300;   // box not yet refreshed from x
    paddle[1].left = 176;
    paddle[1].right = 224;
    ball.left = 100;
    ball.right = 116;
    // The value 11 is not zero, so a plain truth test on the state would let the paddle move. Only
    // a comparison with 1 passes.
    for (int state : {0, 11}) {
        paddle[1].state = state;
        MovePaddles();
        EXPECT_EQ(paddle[1].x, 300.0f) << state;
    }
    // Moving now, with the same boxes, proves that the state held the paddle still before and not
    // the ball's position.
    paddle[1].state = 1;
    MovePaddles();
    EXPECT_EQ(paddle[1].x, 295.0f);
}

// The bottom paddle's top is y - vy and its bottom lies 8 lower: 444 - 3.5 = 440.5 becomes 440,
// and 448.5 becomes 448. The upper paddle keeps its top at 29 + 8 = 37, and its bottom is 37 - vy.
// The shift lets a fast ball meet the paddle earlier by one frame's travel.
TEST_F(MatchTest, BoxRefreshFollowsTheBallsVerticalVelocity) {
    struct Case { float vy; int top0, bottom0, top1, bottom1; };
    const Case cases[] = {
        {3.5f, 440, 448, 37, 33},    // 440.5 and 33.5 truncated
        {-3.5f, 447, 455, 37, 40},   // 447.5 and 40.5 truncated
        {0, 444, 452, 37, 37},
    };
    for (const Case& c : cases) {
        paddle[0].x = 100.75f;
        paddle[0].y = 444;
        paddle[1].x = 5;
        paddle[1].y = 29;
        ball.x = 200.9f;
        ball.y = 300.5f;
        ball.vy = c.vy;
        RefreshBoxes();
        EXPECT_EQ(paddle[0].left, 100);
        EXPECT_EQ(paddle[0].right, 148);
        EXPECT_EQ(paddle[0].top, c.top0) << c.vy;
        EXPECT_EQ(paddle[0].bottom, c.bottom0) << c.vy;
        EXPECT_EQ(paddle[1].left, 5);
        EXPECT_EQ(paddle[1].right, 53);
        EXPECT_EQ(paddle[1].top, c.top1) << c.vy;
        EXPECT_EQ(paddle[1].bottom, c.bottom1) << c.vy;
        EXPECT_EQ(ball.left, 200);
        EXPECT_EQ(ball.right, 216);
        EXPECT_EQ(ball.top, 300);
        EXPECT_EQ(ball.bottom, 316);
    }
}

class ReturnTest : public MatchTest {
protected:
    // The velocity must be set before RefreshBoxes, because it shapes the paddle boxes.
    // ReturnOffPaddles then works on these boxes, so a test that changes a position later has to
    // refresh them again.
    void Place(float ball_x, float ball_y, float vy) {
        paddle[0].x = 176;
        paddle[0].y = 444;
        paddle[1].x = 176;
        paddle[1].y = 29;
        ball.x = ball_x;
        ball.y = ball_y;
        ball.vy = vy;
        RefreshBoxes();
    }
};

// A return makes the ball the player's own even after a miss, and adds 1 to the combo. The ball is
// lifted clear of the paddle, to 427 - 4 = 423, with 4 being the speed setting.
TEST_F(ReturnTest, BottomPaddleReturnsAFallingBall) {
    ball.state = PlayerMissed;
    combo[0] = 4;
    Place(200, 430, 4);   // ball box 430..446 meets the paddle box 440..448
    fake::QueueRandom({1, 6});   // vy = -(1 + 1), vx = 6 - 4
    ReturnOffPaddles();
    EXPECT_EQ(ball.state, PlayerBall);
    EXPECT_EQ(combo[0], 5);
    EXPECT_EQ(ball.y, 423.0f);   // 427 - s
    EXPECT_EQ(ball.vy, -2.0f);
    EXPECT_EQ(ball.vx, 2.0f);
    EXPECT_EQ(kit.random_limits, (std::vector<int>{3, 8}));
    auto plays = fake::SoundsOf("play");
    ASSERT_EQ(plays.size(), 1u);
    EXPECT_EQ(plays[0].handle, sounds.reflect);
}

// The draws 3 and 0 give vy = 1 + 3 = 4 and vx = 0 - 4 = -4, the ends of their ranges. Starting
// the combo at 99 shows that a further return does not push it to 100.
TEST_F(ReturnTest, TopPaddleReturnsARisingBall) {
    ball.state = PlayerBall;
    combo[1] = 99;
    Place(180, 30, -4);   // top paddle box 37..41, ball box 30..46
    fake::QueueRandom({3, 0});
    ReturnOffPaddles();
    EXPECT_EQ(ball.state, OpponentBall);
    EXPECT_EQ(combo[1], 99);   // capped
    EXPECT_EQ(ball.y, 41.0f);  // 37 + s
    EXPECT_EQ(ball.vy, 4.0f);
    EXPECT_EQ(ball.vx, -4.0f);
}

TEST_F(ReturnTest, NoReturnWhenMovingAwayOrApart) {
    struct Case { float x, y, vy; const char* what; };
    const Case cases[] = {
        {200, 430, -4, "overlapping the bottom paddle but rising"},
        {180, 30, 4, "overlapping the top paddle but falling"},
        {100, 430, 4, "left of the bottom paddle"},
        {200, 300, 4, "above the bottom paddle"},
    };
    for (const Case& c : cases) {
        fake::Reset();
        ball.state = PlayerBall;
        Place(c.x, c.y, c.vy);
        ReturnOffPaddles();
        EXPECT_EQ(ball.state, PlayerBall) << c.what;
        // A return would have rewritten the height to 423 at the bottom or 41 at the top, so the
        // unchanged y rules out a silent return without a sound.
        EXPECT_EQ(ball.y, c.y) << c.what;
        EXPECT_TRUE(kit.sounds.empty()) << c.what;
    }
}

// Speed mode uses the speed setting, 4, for both components. The one draw picks the horizontal
// sign, and 0 sends the ball right.
TEST_F(ReturnTest, SpeedModeReturnDrawsOnlyASign) {
    ModeFlags.speed_mode = 1;
    paddle[0].state = 0;   // a frozen paddle still returns
    Place(200, 430, 4);
    fake::QueueRandom({0});
    ReturnOffPaddles();
    EXPECT_EQ(ball.vy, -4.0f);
    EXPECT_EQ(ball.vx, 4.0f);
    EXPECT_EQ(ball.state, PlayerBall);
}

TEST_F(MatchTest, FallingBallIsCaughtByTheBottomPaddleWithinAFewFrames) {
    // Whole frames of UpdatePlay: the ball drops onto the waiting paddle and
    // must come back up without the player missing.
    SaveData.speed = 9;
    paddle[0].x = 176;
    paddle[0].y = 444;
    paddle[0].state = 1;
    paddle[1].x = 176;
    paddle[1].y = 29;
    ball.state = OpponentBall;
    ball.x = 190;
    ball.y = 380;
    ball.vx = 0;
    ball.vy = 9;
    block[0][0] = Box(75, 120, 99, 144);   // one standing block keeps the match going
    // Box leaves the state at 0, so the block has to be made standing by hand. It covers columns
    // 75 to 99, well away from the ball falling at 190.
    block[0][0].state = 1;
    fake::QueueRandom({0, 9});
    int frame = 0;
    // The frame limit ends the loop if the ball is never turned. A miss would also turn it
    // upwards, which is why the state and combo[1] are checked afterwards.
    while (ball.vy > 0 && frame < 20) {
        ASSERT_EQ(UpdatePlay(), 0);
        ++frame;
    }
    EXPECT_EQ(ball.state, PlayerBall);
    EXPECT_EQ(ball.vy, -1.0f);
    // After 8 frames of 9 pixels the ball would be at 380 + 72 = 452, still above the bottom limit
    // 459. A ninth would take it to 461, so a return has to come by then.
    EXPECT_LE(frame, 8);
    EXPECT_EQ(combo[1], 0);   // nobody missed
}

}  // namespace
