// The match's world: one record type for paddles, ball and block cells, the
// match data, and the match's operations.
#pragma once

struct FieldObject {
    float x, y;                         // top-left corner on screen
    int left, top, right, bottom;       // collision box, inclusive edges
    float vx, vy;                       // ball velocity; paddle: vx is its step
    int image;                          // paddle bar or block picture
    int state;                          // paddle 1/0, ball owner code, block 1/0
    int value;                          // block kind 0..99
};

// Ball owner codes.
enum { NotInPlay = -1, PlayerBall = 0, OpponentBall = 1, OpponentMissed = 10, PlayerMissed = 11 };

// BoxOverlap classes.
enum { Apart = 0, Touching = 1, SameColumn = 2, SameRow = 3 };

// Match phases (the shell's sub_state while the scene is Match).
namespace MatchPhase {
enum { Loading = 0, SettingUp = 1, FadingIn = 2, Playing = 3, FadingOut = 4, Leaving = 5 };
}

extern FieldObject paddle[2];      // 0 bottom (player), 1 top (computer or second player)
extern FieldObject ball;
extern FieldObject block[10][10];  // [column][row]
extern int contact[10][10];        // BoxOverlap class of the previous frame
extern double score[2], pending[2], combo[2];
extern int rollup_countdown;
extern int all_cleared;
extern int drift_right;
extern int paused;
extern int restart_requested;

int BoxOverlap(const FieldObject& a, const FieldObject& b);
void SetupRound();
int UpdatePlay();
void AddBlockPoints(int column, int row);
void StepMatch();
int FinishMatch();
void DrawField();
void DrawNumber(int value, int x, int y, int digits);
