// Inside the kit: one running copy per window title, user and display.
#pragma once
#include <string>

namespace kit {

// The key of a game's lock: its window title and the display it opens on
// (`video_driver` as SDL names it, with DISPLAY or WAYLAND_DISPLAY), since a
// window title is unique per desktop only. ":0" and ":0.0" are one display.
std::string InstanceLockKey(const char* title, const char* video_driver);

// Where the lock of `key` lives: in $XDG_RUNTIME_DIR when that is a folder of
// this user's own that no one else may write, else in /tmp with the user's
// id in the name.
std::string InstanceLockPath(const char* key);

// Takes an exclusive lock named after `key`. The operating system drops it
// when the process ends, however it ends. Returns the lock's descriptor, -1
// when another process of this user holds it, or -2 when no lock can be had
// (nothing is locked, the game starts all the same): the lock file cannot be
// made, or what stands at its name is not a plain file of this user's own (a
// link, or a file someone else planted), which is never opened through.
int AcquireInstanceLock(const char* key);
void ReleaseInstanceLock(int lock);

}  // namespace kit
