// The match data: process-wide, zero at start.
#include "match/match.h"

FieldObject paddle[2];
FieldObject ball;
FieldObject block[10][10];
int contact[10][10];
double score[2], pending[2], combo[2];
int rollup_countdown;
int all_cleared;
int drift_right;
int paused;
int restart_requested;
