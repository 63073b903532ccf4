// Block hits and scoring: the end test, the score roll-up, the block-hit
// scan over the contact history, reflection off blocks and the points.
#include "match/match.h"
#include "match/match_internal.h"
#include "platform/kit_sound.h"
#include "shell/shell.h"

namespace {

// Turns contact between ball and blocks into broken blocks, points and a new ball direction, and
// feeds earned points into the score. ScanBlockHits books points into pending through
// AddBlockPoints, reflects the ball once, then recomputes all_cleared. RunEndTestAndRollUp comes
// earlier in a frame, so it acts on the all_cleared of the previous scan and moves pending into
// score in visible steps.
constexpr double ScoreCap = 99999999;

enum FirstHit { NoHit, FaceHit, SideHit, CornerHit };

void ReflectOffBlock(FirstHit hit) {
    int s = BallSpeed();
    bool speed = ModeFlags.speed_mode != 0;
    switch (hit) {
    case NoHit:
        break;
    case FaceHit:
        if (speed) {
            ball.vy = static_cast<float>(ball.vy >= 0 ? -s : s);
        } else {
            ball.vy = ball.vy >= 0 ? NegativeComponent() : PositiveComponent();
            ball.vx = FreeHorizontalComponent();
        }
        break;
    case SideHit:
        if (speed) {
            ball.vx = static_cast<float>(ball.vx < 0 ? s : -s);
            // state % 10 is 0 for PlayerBall and OpponentMissed, 1 for OpponentBall and
            // PlayerMissed. A side hit thus sends the ball up for 0 and down for 1, whatever its
            // vertical direction was.
            ball.vy = static_cast<float>(ball.state % 10 == 0 ? -s : s);
        } else {
            ball.vx = ball.vx < 0 ? PositiveComponent() : NegativeComponent();
            ball.vy = ball.state % 10 == 0 ? NegativeComponent() : PositiveComponent();
        }
        break;
    case CornerHit:
        if (speed) {
            ball.vx = static_cast<float>(ball.vx < 0 ? s : -s);
            // A corner hit reverses both axes, but a vy of exactly 0 stays 0.
            if (ball.vy > 0) {
                ball.vy = static_cast<float>(-s);
            } else if (ball.vy < 0) {
                ball.vy = static_cast<float>(s);
            }
        } else {
            ball.vx = ball.vx < 0 ? PositiveComponent() : NegativeComponent();
            if (ball.vy > 0) {
                ball.vy = NegativeComponent();
            } else if (ball.vy < 0) {
                ball.vy = PositiveComponent();
            }
        }
        break;
    }
}

// One side's turn of the roll-up on the shared countdown.
void RollUpSide(int side) {
    // Trims pending so that the sum can't pass the cap: a score of 99999990 with 50 pending keeps
    // only 9.
    if (score[side] + pending[side] > ScoreCap) pending[side] = ScoreCap - score[side];
    if (rollup_countdown == 0 && pending[side] > 0) {
        // Both sides count this down, so it falls by two a frame. If side 0 transfers, side 1
        // lowers it to 5 in the same frame. Three frames later side 0 brings it to 0 and side 1
        // may transfer at once, so the sides alternate when both have points.
        rollup_countdown = 6;
        double transfer = pending[side];   // only a fraction below 1 would keep this
        // Moves the largest power of ten that fits: 230 goes over as 100, 100, 10, 10, 10.
        for (double power = 10000000; power >= 1; power /= 10) {
            if (power <= pending[side]) {
                transfer = power;
                break;
            }
        }
        score[side] += transfer;
        pending[side] -= transfer;
        KitPlaySound(sounds.rollup_tick, KitPlayBack);
    } else if (rollup_countdown != 0) {
        rollup_countdown -= 1;
    }
}

}  // namespace

int RunEndTestAndRollUp() {
    if (all_cleared == 1) ball.state = NotInPlay;
    bool nothing_pending = !(pending[0] > 0) && !(pending[1] > 0);
    // A cleared field ends the match only after both pending amounts have rolled into the scores.
    if ((all_cleared == 1 && nothing_pending) || (score[0] == ScoreCap && score[1] == ScoreCap)) return 1;
    RollUpSide(0);
    RollUpSide(1);
    return 0;
}

void AddBlockPoints(int column, int row) {
    double value = block[column][row].value;
    bool booked = false;
    // A ball on its way back after a miss earns the plain points for the side
    // that did not miss.
    for (int side = 0; side < 2; ++side) {
        int other = 1 - side;
        // Each side's test needs its own combo at 0 and the other's above 0, so at most one side
        // can book the value.
        if (combo[side] == 0 && combo[other] > 0 && ball.state / 10 == 1) {
            pending[other] += value;
            booked = true;
        }
    }
    if (booked) return;
    if (ball.state == PlayerBall) {
        pending[0] += value * combo[0];
    } else {
        pending[1] += value * combo[1];
    }
}

void ScanBlockHits() {
    FirstHit first = NoHit;
    for (int row = 0; row < 10; ++row) {
        for (int column = 0; column < 10; ++column) {
            FieldObject& cell = block[column][row];
            int overlap = BoxOverlap(ball, cell);
            int before = contact[column][row];
            // The block breaks only if the previous class wasn't Apart. A ball that jumps straight
            // from Apart to Touching just stores Touching, and a further touching frame then
            // counts as a corner hit.
            if (overlap == Touching && cell.state == 1 &&
                (before == SameColumn || before == SameRow || before == Touching)) {
                // Every block hit in this scan breaks, but only the first decides the reflection.
                // Reflecting per block could turn the ball back twice.
                if (first == NoHit) {
                    first = before == SameColumn ? FaceHit : before == SameRow ? SideHit : CornerHit;
                }
                AddBlockPoints(column, row);
                cell.state = 0;
                KitPlaySound(sounds.block_break, KitPlayBack);
            }
            if (cell.state == 1) contact[column][row] = overlap;
        }
    }
    ReflectOffBlock(first);

    all_cleared = 1;
    for (int row = 0; row < 10; ++row) {
        for (int column = 0; column < 10; ++column) {
            if (block[column][row].state == 1) all_cleared = 0;
        }
    }
}
