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
