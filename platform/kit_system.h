// Operating-system services: the start-up question box, screenshots, the error log.
#pragma once

enum KitAnswer { KitAnswerYes = 0, KitAnswerNo = 1, KitAnswerCancel = 2 };
// Yes/No/Cancel box with the question icon; texts are Shift-JIS.
int KitAskYesNoCancel(const char* text_sjis, const char* caption_sjis);

// Saves the rectangle [x1, x2) x [y1, y2) of the back buffer as an
// uncompressed 24-bit BMP. Never creates a folder; a failed write is silent.
int KitSaveScreenshot(const char* path, int x1, int y1, int x2, int y2);

// The kit's error log (goes nowhere while the log file is off).
void KitErrorLog(const char* message);

// The release, as `tessel --version` and the package give it ("1.0.0").
const char* KitVersion();

// A problem the player should hear of while the game goes on: one line
// "tessel: TEXT" on stderr, and TEXT in the error log.
void KitReportProblem(const char* text);

// The one way a start that cannot go on is told: "tessel: TEXT", one line, on
// stderr (not in the error log, which would land in whatever folder the game
// was started from); when stderr is not a terminal (a start from the
// desktop's menu, where nobody reads it) the same text in a message box too,
// SDL's or else the kit's own, which waits until it is dismissed. With
// TESSEL_NO_MESSAGE_BOX set and not empty (scripts and tests) no box is shown.
void KitReportStartFailure(const char* text);
