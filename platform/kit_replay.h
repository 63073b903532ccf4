// Replays: a match recorded as its starting state, the keys it read on each
// frame and checks of its state, written to a file and played back from one.
// The game says what the state and the keys are; the kit keeps the format
// (docs/replay-format.md), the files and their safe replacement.
#pragma once
#include <cstdint>

#include "platform/kit_time.h"

constexpr int KitReplayCheckInterval = 60;   // frames between two checks
constexpr int KitReplayCheckParts = 6;       // hashes in one check
constexpr int KitReplayCells = 100;          // the layout, row by row
constexpr int KitReplayModeFlags = 7;
constexpr int KitReplayVersionSize = 16;     // the game's version text, NUL padded

// One of the match's objects (ball, paddle) without its picture.
struct KitReplayObject {
    float x, y;
    int32_t left, top, right, bottom;
    float vx, vy;
    int32_t state;
};

// The header: everything the match starts from on its first frame.
struct KitReplayStart {
    char game_version[KitReplayVersionSize];
    int speed, cpu_level;                      // 1..99
    int mode_flags[KitReplayModeFlags];        // 0 or 1 each
    int start_phase;                           // the match's sub_state on its first frame
    float fade_level;
    int drift_right;                           // 0 or 1
    int32_t rollup_countdown;
    uint16_t keys_held_before;                 // game's key bits down on the frame before the first
    int layout[KitReplayCells];                // -1 empty, else the block kind 0..99
    uint8_t contact[KitReplayCells];           // 0..3
    KitReplayObject ball, paddle[2];
    uint32_t random_state[KitRandomStateWords];
};

// How a recording ended.
enum KitReplayEnding { KitReplayLeft = 0, KitReplayRestarted = 1, KitReplayStopped = 2 };
// The result shown, from the bottom player's side.
enum KitReplayResult { KitReplayNoResult = -1, KitReplayWon = 0, KitReplayLost = 1, KitReplayDrawn = 2 };

struct KitReplayEnd {
    uint32_t frames;
    double score[2], combo[2];
    int result;    // KitReplayResult
    int ending;    // KitReplayEnding
};

// FNV-1a over `size` bytes, continuing from `hash` (start with KitReplayHashStart).
constexpr uint32_t KitReplayHashStart = 2166136261u;
uint32_t KitReplayHash(uint32_t hash, const void* bytes, int size);

// Recording. Begin copies the start record; the layout may be given later,
// once the set-up has read it. Keys are the game's bits for one frame.
void KitReplayBeginRecording(const KitReplayStart* start);
void KitReplaySetLayout(const int layout[KitReplayCells]);
void KitReplayRecordKeys(uint16_t keys);
void KitReplayRecordCheck(const uint32_t parts[KitReplayCheckParts]);
int KitReplayRecording();    // 1 between Begin and End
// Ends the recording and keeps it for KitReplaySaveLast; 0, or -1 when none ran.
int KitReplayEndRecording(const KitReplayEnd* end);
// Writes the recording just ended to `path` by a safe replacement (a kill at
// any moment leaves the old file or the new one), making its folder when
// missing. 0, or -1 with the old file left as it was.
int KitReplaySaveLast(const char* path);
// The end record of the replay in `path`; 0, or -1 when it is not a replay this
// game reads.
int KitReplayReadEnd(const char* path, KitReplayEnd* end);
// Keeps `folder` within `max_files` files and `max_bytes` bytes by removing its
// oldest files, never one named in `keep` (names of files, NUL-separated
// prefixes: a file whose name starts with one of them stays).
void KitReplayTrimFolder(const char* folder, int max_files, int64_t max_bytes, const char* const* keep,
                         int keep_count);

// Playback. Load reads and checks a whole file; on failure `why` gets one line
// (another format or game version, or what is damaged) and -1 comes back.
int KitReplayLoad(const char* path, char* why, int why_size);
int KitReplayLoaded();
const KitReplayStart* KitReplayStartOf();
const KitReplayEnd* KitReplayEndOf();
// The keys of the next frame, from the first on; 0 once the frames are done.
uint16_t KitReplayNextKeys();
int KitReplayCheckCount();
// The stored check `index` (0 is the one after frame 60); 0, or -1.
int KitReplayCheckAt(int index, uint32_t parts[KitReplayCheckParts]);
