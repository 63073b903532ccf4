// Sound effects and music: WAV, MP3 and Ogg Vorbis decoded into memory.
// Every operation on an invalid handle does nothing.
#pragma once

enum KitPlayMode { KitPlayBack = 0, KitPlayLoop = 1 };

int KitLoadSound(const char* path, int voices);   // handle, or -1
// Starts the next voice from its beginning, once or looped.
int KitPlaySound(int handle, int mode);
int KitStopSound(int handle);
int KitSoundPlaying(int handle);   // 1 playing, 0 not, -1 invalid
// 0 silent; v attenuates by 1000 * log10(v / 255) hundredths of a decibel.
int KitSetSoundVolume(int volume, int handle);
int KitReleaseSound(int handle);
// Loads the file anew and plays it; one such sound at a time.
int KitPlaySoundFile(const char* path, int mode);
