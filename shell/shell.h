// The game shell's process-wide state: scenes, fades, key counters, mode
// flags, the save record, preloaded media, and the shell's operations.
#pragma once
#include <cstdint>

enum Scene { SaveError = -1, Logo = 0, Title = 1, Match = 2, StaffRoll = 100 };

struct ShellState {
    int scene;                 // a Scene value
    int sub_state;             // step inside the scene, 0 on entry
    float fade_level;          // shared fade level, nominally 0..255
    char option_command[24];   // last console command, at most 20 characters
};
extern ShellState shell;

// Consecutive frames each key (DirectInput code) has been down; 0 while up.
extern int KeyHold[256];

struct ModeFlagSet {
    int battle, full_combo, random, s_random, chaos, gravity, speed_mode;
};
extern ModeFlagSet ModeFlags;

// Stored whole in Data.dat: little-endian 32-bit integers, no gaps.
struct SaveRecord {
    int32_t error_flag;
    int32_t speed;          // 1..99
    int32_t cpu_level;      // 1..99
    int32_t shot_counter;
    int32_t hi_score[99][99];   // [speed - 1][cpu_level - 1]
};
static_assert(sizeof(SaveRecord) == 39220, "the save record is 39220 bytes");
extern SaveRecord SaveData;

// Preloaded pictures (kit handles, -1 when a load failed).
struct ShellImages {
    int logo, title, subtitle;
    int digit[10];
    int frame, block_sheet;
    int ball[2], bar[2];
    int win, lose, draw, pause, battle;
};
extern ShellImages images;

// Preloaded sounds, played by handle by the match.
struct ShellSounds {
    int rollup_tick;    // media\se\cursor2.wav
    int wall;           // media\se\cursor5.wav
    int reflect;        // media\se\reflect.wav
    int miss;           // media\se\cancel5.wav
    int block_break;    // media\se\cursor8.wav
};
extern ShellSounds sounds;

extern int music_slot;   // handle of the music now loaded

// Frame loop (main_loop.cpp).
int GameMain();          // the process entry's work: 0, or 1 when the kit cannot start
void LoadAssets();
void ApplyFade();
void TakeScreenshot();
// Called after every frame body with its number (from 1); set by the
// headless runner to trace, dump frames and feed input.
extern void (*frame_observer)(int frame_body);

// Pacing and keys (frame_pacing.cpp, key_hold.cpp).
void WaitFrame();
void BeginFrame();
void UpdateKeyHold();
extern int frame_count;
extern int window_start;

// Save file (save_data.cpp).
void LoadSaveData();
void StoreSaveData();

// Scenes.
void StepLogo();
void StepTitle();
void RunOptionConsole();
void StepStaffRoll();
void StepSaveError();
