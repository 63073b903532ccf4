// One frame of match logic: paddles, the computer opponent, the ball with its
// walls, misses and serve, the collision boxes and the paddle returns.
#include "match/match.h"
#include "match/match_internal.h"
#include "platform/kit_input.h"
#include "platform/kit_sound.h"
#include "platform/kit_time.h"
#include "shell/shell.h"

namespace {

// Advances a match by one frame: it moves both bars, flies or serves the ball, rebuilds the
// collision boxes and sends the ball back off a bar. UpdatePlay fixes the order, because each step
// reads what an earlier one left in the shared paddle and ball objects. The ball's state records
// who last returned or missed it, and NotInPlay keeps it still until a serve. Speed mode uses the
// full ball speed on both axes, while the other modes draw new components at every bounce.
constexpr double Pull = 0.163333;   // gravity and chaos drift per frame
constexpr const char* ServeSoundPath = "media\\se\\se07.wav";

bool Held(int key) { return KeyHold[key] > 0; }
bool JustPressed(int key) { return KeyHold[key] == 1; }

// Positions and velocities are summed in double and stored back as float.
void Add(float& target, double amount) { target = static_cast<float>(target + amount); }

// The limits match the ball's: a 48 wide bar at 347 ends at 395, as does the 16 wide ball at its
// limit of 379.
void ClampPaddle(FieldObject& bar) {
    if (bar.x < 5) bar.x = 5;
    if (bar.x > 347) bar.x = 347;
}

void MoveBottomPaddle() {
    FieldObject& bar = paddle[0];
    if (bar.state % 10 == 1) {
        bool right, left, slow;
        if (ModeFlags.battle) {
            right = Held(KitKeyX);
            left = Held(KitKeyZ);
            slow = Held(KitKeyLShift);
        } else {
            right = Held(KitKeyX) || Held(KitKeyRight);
            left = Held(KitKeyZ) || Held(KitKeyLeft);
            slow = Held(KitKeyLShift) || Held(KitKeyRShift);
        }
        // The slow step is an integer division, so a ball speed of 5 gives 2, against the normal
        // 7.5 that SetupRound stores in vx.
        double step = slow ? static_cast<double>(BallSpeed() / 2) : static_cast<double>(bar.vx);
        if (right) Add(bar.x, step);
        if (left) Add(bar.x, -step);
    }
    ClampPaddle(bar);
}

void MoveTopPaddle() {
    FieldObject& bar = paddle[1];
    if (ModeFlags.battle) {
        if (bar.state % 10 == 1) {
            // The normal step is borrowed from the bottom bar, since SetupRound limits this bar's
            // own vx to the computer's level.
            double step = Held(KitKeyRShift) ? static_cast<double>(BallSpeed() / 2) : static_cast<double>(paddle[0].vx);
            if (Held(KitKeyRight)) Add(bar.x, step);
            if (Held(KitKeyLeft)) Add(bar.x, -step);
        }
    } else if (bar.state == 1) {
        // The boxes compared are those refreshed in the previous frame.
        if (ball.left > bar.right - 16) Add(bar.x, bar.vx);
        // With the test above this leaves a dead zone: a bar at 176 has the box 176 to 224 and
        // rests while ball.left is 176 to 208.
        if (ball.right < bar.left + 16) Add(bar.x, -static_cast<double>(bar.vx));
    }
    ClampPaddle(bar);
}

// The vertical component after a wall: keeps the sign of the ball's vy.
float WallVertical(float vy) {
    int s = BallSpeed();
    if (ModeFlags.speed_mode) return static_cast<float>(vy > 0 ? s : -s);
    return vy > 0 ? PositiveComponent() : NegativeComponent();
}

}  // namespace

int BallSpeed() { return SaveData.speed; }

float PositiveComponent() { return static_cast<float>(1 + KitRandom(BallSpeed() - 1)); }

float NegativeComponent() { return static_cast<float>(-(1 + KitRandom(BallSpeed() - 1))); }

float FreeHorizontalComponent() {
    int s = BallSpeed();
    int value;
    do {
        // A draw of 0 gives -s and a draw of s gives 0, which is drawn again so that the ball
        // never leaves exactly vertically.
        value = KitRandom(2 * s) - s;
    } while (value == 0);
    return static_cast<float>(value);
}

float RandomSignSpeed() {
    int s = BallSpeed();
    return static_cast<float>(KitRandom(1) == 0 ? s : -s);
}

// The side that missed loses its combo, and the other side is raised to at least 1; a combo
// already running there is kept.
void ApplyMissRule(int side) {
    combo[side] = 0;
    if (combo[1 - side] == 0) combo[1 - side] = 1;
}

// Edges are inclusive, so boxes that merely share a border coordinate count as meeting.
int BoxOverlap(const FieldObject& a, const FieldObject& b) {
    bool columns_meet = a.left <= b.right && b.left <= a.right;
    bool rows_meet = a.top <= b.bottom && b.top <= a.bottom;
    if (columns_meet && rows_meet) return Touching;
    if (columns_meet) return SameColumn;
    if (rows_meet) return SameRow;
    return Apart;
}

void MovePaddles() {
    MoveBottomPaddle();
    MoveTopPaddle();
}

void MoveBall() {
    if (ball.state == NotInPlay) return;
    int s = BallSpeed();

    if (ModeFlags.gravity || ModeFlags.chaos) {
        if (ModeFlags.chaos) Add(ball.vx, drift_right == 1 ? Pull : -Pull);
        // The pull is added before the position, so it already acts in this frame. A state whose
        // last digit is 0 pulls the ball up, the others pull it down.
        Add(ball.vy, ball.state % 10 == 0 ? -Pull : Pull);
    }
    Add(ball.x, ball.vx);
    Add(ball.y, ball.vy);

    if (ball.x < 5) {
        KitPlaySound(sounds.wall, KitPlayBack);
        ball.x = 5;
        // The drift now points away from this wall and stays so until the opposite wall is hit.
        if (ModeFlags.chaos) drift_right = 1;
        ball.vx = ModeFlags.speed_mode ? static_cast<float>(s) : PositiveComponent();
        ball.vy = WallVertical(ball.vy);
    }
    if (ball.x > 379) {
        KitPlaySound(sounds.wall, KitPlayBack);
        ball.x = 379;
        if (ModeFlags.chaos) drift_right = 0;
        ball.vx = ModeFlags.speed_mode ? static_cast<float>(-s) : NegativeComponent();
        ball.vy = WallVertical(ball.vy);
    }
    // This runs after the side walls, so in a corner the miss replaces both components the wall
    // has just set.
    if (ball.y < 5) {
        KitPlaySound(sounds.miss, KitPlayBack);
        // A miss does not take the ball out of play: it is put back on the edge and sent into the
        // field again, and only the state tells.
        ball.state = OpponentMissed;
        ApplyMissRule(1);
        ball.y = 5;
        if (ModeFlags.speed_mode) {
            ball.vy = static_cast<float>(s);
            ball.vx = RandomSignSpeed();
        } else {
            ball.vy = PositiveComponent();
            ball.vx = FreeHorizontalComponent();
        }
    }
    if (ball.y > 459) {
        KitPlaySound(sounds.miss, KitPlayBack);
        ball.state = PlayerMissed;
        ApplyMissRule(0);
        ball.y = 459;
        if (ModeFlags.speed_mode) {
            ball.vy = static_cast<float>(-s);
            ball.vx = RandomSignSpeed();
        } else {
            ball.vy = NegativeComponent();
            ball.vx = FreeHorizontalComponent();
        }
    }
}

void ServeBall() {
    if (ball.state != NotInPlay || all_cleared != 0) return;
    int s = BallSpeed();
    // Both keys are tested in the same frame; with both down the S serve stands.
    const int serve_keys[2] = {KitKeyA, KitKeyS};
    for (int key : serve_keys) {
        if (!JustPressed(key)) continue;
        KitPlaySoundFile(ServeSoundPath, KitPlayBack);
        ball.state = PlayerBall;
        // Centres the 16 wide ball on the 48 wide bar; at y 427 its lower edge is 443, just above
        // the bar's 444.
        ball.x = static_cast<float>(paddle[0].x + 16.0);
        ball.y = 427;
        bool to_right = key == KitKeyS;
        if (ModeFlags.speed_mode) {
            ball.vx = static_cast<float>(to_right ? s : -s);
            ball.vy = static_cast<float>(-s);
        } else {
            ball.vx = to_right ? PositiveComponent() : NegativeComponent();
            ball.vy = NegativeComponent();
        }
    }
}

// Must run after all movement and before ReturnOffPaddles, which compares only these integer
// boxes. Each bar's box is displaced or stretched by vy towards the oncoming ball: with vy 6 the
// bottom bar at 444 covers 438 to 446, and with vy -6 the top bar at 29 covers 37 to 43.
void RefreshBoxes() {
    double vy = ball.vy;
    for (int side = 0; side < 2; ++side) {
        FieldObject& bar = paddle[side];
        bar.left = static_cast<int>(static_cast<double>(bar.x));
        bar.right = static_cast<int>(bar.x + 48.0);
        if (side == 0) {
            bar.top = static_cast<int>(bar.y - vy);
            bar.bottom = static_cast<int>(bar.y + 8.0 - vy);
        } else {
            bar.top = static_cast<int>(bar.y + 8.0);
            bar.bottom = static_cast<int>(bar.y + 8.0 - vy);
        }
    }
    ball.left = static_cast<int>(static_cast<double>(ball.x));
    ball.right = static_cast<int>(ball.x + 16.0);
    ball.top = static_cast<int>(static_cast<double>(ball.y));
    ball.bottom = static_cast<int>(ball.y + 16.0);
}

void ReturnOffPaddles() {
    int s = BallSpeed();
    // The sign of vy keeps one contact from counting twice, and lets a ball thrown back after a
    // miss rise through the bar without scoring a return.
    if (BoxOverlap(paddle[0], ball) == Touching && ball.vy > 0) {
        KitPlaySound(sounds.reflect, KitPlayBack);
        ball.state = PlayerBall;
        if (combo[0] < 99) combo[0] += 1;
        // Only the position changes here; the ball's box keeps the place of contact until the next
        // RefreshBoxes.
        ball.y = static_cast<float>(427 - s);
        if (ModeFlags.speed_mode) {
            ball.vy = static_cast<float>(-s);
            ball.vx = RandomSignSpeed();
        } else {
            ball.vy = NegativeComponent();
            ball.vx = FreeHorizontalComponent();
        }
    }
    if (BoxOverlap(paddle[1], ball) == Touching && ball.vy < 0) {
        KitPlaySound(sounds.reflect, KitPlayBack);
        ball.state = OpponentBall;
        if (combo[1] < 99) combo[1] += 1;
        ball.y = static_cast<float>(37 + s);
        if (ModeFlags.speed_mode) {
            ball.vy = static_cast<float>(s);
            ball.vx = RandomSignSpeed();
        } else {
            ball.vy = PositiveComponent();
            ball.vx = FreeHorizontalComponent();
        }
    }
}

// Returns 1 without moving anything when the end test reports a result, otherwise 0 after a full
// frame. A serve comes after MoveBall, so the new ball first travels in the next frame.
int UpdatePlay() {
    if (RunEndTestAndRollUp()) return 1;
    MovePaddles();
    MoveBall();
    ServeBall();
    RefreshBoxes();
    ReturnOffPaddles();
    ScanBlockHits();
    return 0;
}
