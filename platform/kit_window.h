// Window, start and stop, window messages and the frame flip.
// Called by the shell's start-up and main loop.
#pragma once

enum { KitScreenWidth = 640, KitScreenHeight = 480 };

// Before KitStart. The kit runs full screen unless told to use a window.
void KitSetWindowMode(int windowed);
void KitSetLogFile(int on);
void KitSetWindowTitle(const char* title);
void KitSetWindowIcon(int resource_id);

// 0 on success; -1 when SDL cannot start or a window of the same title is
// already open (it then writes one line to standard error saying why).
int KitStart();
int KitStop();

// Handles pending window messages: 0 to go on, -1 when the window was closed
// or the process was told to quit.
int KitProcessMessages();
int KitSelectBackBuffer();   // 0, -1
int KitClearScreen();        // the back buffer to black
int KitFlip();               // present the back buffer at vertical blank; 0 or -1
