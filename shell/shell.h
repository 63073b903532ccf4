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

// Replays of the match (match_replay.cpp). Every match is recorded into
// Replay/; a replay loaded before GameMain plays a match instead of the
// keyboard, and then Data.dat is neither created nor written.
constexpr int ReplayKeyCount = 13;   // keys the match reads, one bit each per frame
extern int replay_playback;          // 1 once a replay is loaded for playback
// How a playback went: the first check or end that differed, if any.
struct ReplayVerdictRecord {
    int frames, checks;       // of the recording
    int played;               // frames played
    int checks_held;
    int mismatch_frame;       // 0 while everything held
    int mismatch_check;       // 1-based; 0 when the end record differed
    int mismatch_parts;       // bits in ReplayPartNames order
    int at_end;
};
extern ReplayVerdictRecord replay_verdict;
extern const char* const ReplayPartNames[6];
int LoadReplay(const char* path, char* why, int why_size);   // 0, or -1 with the reason
void EnterReplayMatch();      // after the assets: straight into the replay's match
void BeforeMatchStep();       // before each scene step: record or feed the match keys
void AfterMatchStep();        // after it: checks, and the end of the match
void EndRecordingAtExit();
int ReplayStepsThisPass();    // scene steps this pass: 1; in playback 0 paused, 4 fast
int ReplayHoldsPicture();     // 1 while a paused playback keeps its last picture
void NoteReplayPass();
int ReplayPlaybackOver();
int TakeReplayLayout();       // set-up: 1 when the layout came from the replay
