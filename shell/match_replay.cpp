// Replays of the match: every match is recorded from its first frame to its
// end, and a loaded replay plays a match in place of the keyboard. The kit
// keeps the file; this side says what the match starts from, which keys it
// reads and what its state is.
#include <cstdio>
#include <cstring>

#include "match/match.h"
#include "platform/kit_input.h"
#include "platform/kit_layer.h"
#include "platform/kit_replay.h"
#include "platform/kit_time.h"
#include "shell/shell.h"
#include "tessel_version.h"

int replay_playback;
ReplayVerdictRecord replay_verdict;

namespace {

// The keys the match reads, one bit each in a recorded frame.
constexpr int MatchKeys[ReplayKeyCount] = {
    KitKeyA, KitKeyS, KitKeyZ, KitKeyX, KitKeyLeft, KitKeyRight, KitKeyLShift,
    KitKeyRShift, KitKeySpace, KitKeyBack, KitKeyF3, KitKeyF12, KitKeyReturn,
};

constexpr double ScoreCap = 99999999;
constexpr int FastSteps = 4;                 // frames per pass while Right is held
constexpr int MaxReplayFiles = 10000;
constexpr int64_t MaxReplayBytes = 200LL * 1024 * 1024;
constexpr char LastReplayPath[] = "Replay/last.trp";

// The match now recorded or played.
struct MatchTake {
    int active;              // 1 from the match's first frame to its end
    int frames;              // frame bodies of the match so far
    int step_is_match;       // the step now running belongs to it
    int phase_before;        // sub_state before the step
    int over_before;         // the match was over before the step
    int result_reached;
    int hi_score_at_start;
    int replay_hold[ReplayKeyCount];   // playback: the replay's own key counters
};
MatchTake take;

// Playback seen from the real keyboard.
struct ReplayView {
    int hold[ReplayKeyCount];   // the real counters of the match keys
    int paused;
    int paused_last_pass;
    int over;
};
ReplayView view;

int MatchOver() {
    const bool nothing_pending = !(pending[0] > 0) && !(pending[1] > 0);
    return (all_cleared == 1 && nothing_pending) || (score[0] == ScoreCap && score[1] == ScoreCap);
}

void Mix(uint32_t& hash, int value) {
    const int32_t bits = value;
    hash = KitReplayHash(hash, &bits, sizeof bits);
}
void Mix(uint32_t& hash, float value) { hash = KitReplayHash(hash, &value, sizeof value); }
void Mix(uint32_t& hash, double value) { hash = KitReplayHash(hash, &value, sizeof value); }

void MixObject(uint32_t& hash, const FieldObject& object) {
    Mix(hash, object.x);
    Mix(hash, object.y);
    Mix(hash, object.left);
    Mix(hash, object.top);
    Mix(hash, object.right);
    Mix(hash, object.bottom);
    Mix(hash, object.vx);
    Mix(hash, object.vy);
    Mix(hash, object.state);
}

// The match state in its six parts, in the order of ReplayPartNames.
void HashMatchState(uint32_t parts[KitReplayCheckParts]) {
    for (int part = 0; part < KitReplayCheckParts; ++part) parts[part] = KitReplayHashStart;
    for (int side = 0; side < 2; ++side) {
        Mix(parts[0], score[side]);
        Mix(parts[0], pending[side]);
        Mix(parts[1], combo[side]);
        MixObject(parts[3], paddle[side]);
    }
    MixObject(parts[2], ball);
    for (int column = 0; column < 10; ++column) {
        for (int row = 0; row < 10; ++row) {
            const FieldObject& cell = block[column][row];
            Mix(parts[4], cell.state);
            Mix(parts[4], cell.state == 1 ? cell.value : -1);
            Mix(parts[4], contact[column][row]);
        }
    }
    Mix(parts[5], shell.scene);
    Mix(parts[5], shell.sub_state);
    Mix(parts[5], shell.fade_level);
    Mix(parts[5], paused);
    Mix(parts[5], all_cleared);
    Mix(parts[5], restart_requested);
    Mix(parts[5], rollup_countdown);
    Mix(parts[5], drift_right);
}

KitReplayObject ToReplay(const FieldObject& object) {
    return KitReplayObject{object.x,     object.y,  object.left, object.top, object.right,
                           object.bottom, object.vx, object.vy,   object.state};
}

void FromReplay(const KitReplayObject& saved, FieldObject& object) {
    object.x = saved.x;
    object.y = saved.y;
    object.left = saved.left;
    object.top = saved.top;
    object.right = saved.right;
    object.bottom = saved.bottom;
    object.vx = saved.vx;
    object.vy = saved.vy;
    object.state = saved.state;
}

int* HiScoreEntry() {
    const int speed = SaveData.speed, cpu = SaveData.cpu_level;
    if (speed < 1 || speed > 99 || cpu < 1 || cpu > 99) return nullptr;
    return &SaveData.hi_score[speed - 1][cpu - 1];
}

void CurrentLayout(int layout[KitReplayCells]) {
    for (int row = 0; row < 10; ++row) {
        for (int column = 0; column < 10; ++column) {
            const int value = block[column][row].value;
            layout[row * 10 + column] = value < 0 || value > 99 ? -1 : value;
        }
    }
}

// Everything the match starts from on its first frame that a set-up does not
// put in place itself: it carries over from the match before.
void BeginRecording() {
    static KitReplayStart start;   // large: its random state alone is 2.5 kB
    std::memset(&start, 0, sizeof start);
    std::snprintf(start.game_version, sizeof start.game_version, "%s", TESSEL_VERSION);
    start.speed = SaveData.speed;
    start.cpu_level = SaveData.cpu_level;
    const int flags[KitReplayModeFlags] = {ModeFlags.battle, ModeFlags.full_combo, ModeFlags.random,
                                           ModeFlags.s_random, ModeFlags.chaos, ModeFlags.gravity,
                                           ModeFlags.speed_mode};
    for (int i = 0; i < KitReplayModeFlags; ++i) start.mode_flags[i] = flags[i] != 0;
    start.start_phase = shell.sub_state;
    start.fade_level = shell.fade_level;
    start.drift_right = drift_right != 0;
    start.rollup_countdown = rollup_countdown;
    for (int i = 0; i < ReplayKeyCount; ++i)
        if (KeyHold[MatchKeys[i]] >= 2) start.keys_held_before |= static_cast<uint16_t>(1u << i);
    CurrentLayout(start.layout);
    for (int column = 0; column < 10; ++column)
        for (int row = 0; row < 10; ++row)
            start.contact[row * 10 + column] = static_cast<uint8_t>(contact[column][row] & 3);
    start.ball = ToReplay(ball);
    start.paddle[0] = ToReplay(paddle[0]);
    start.paddle[1] = ToReplay(paddle[1]);
    KitSaveRandomState(start.random_state);
    KitReplayBeginRecording(&start);
    const int* entry = HiScoreEntry();
    take.hi_score_at_start = entry ? *entry : 0;
}

KitReplayEnd EndRecord(int ending) {
    KitReplayEnd end{};
    end.frames = static_cast<uint32_t>(take.frames);
    for (int side = 0; side < 2; ++side) {
        end.score[side] = score[side];
        end.combo[side] = combo[side];
    }
    end.result = !take.result_reached ? KitReplayNoResult
                 : score[0] > score[1] ? KitReplayWon
                 : score[0] < score[1] ? KitReplayLost
                                       : KitReplayDrawn;
    end.ending = ending;
    return end;
}

// The replay goes to Replay/last.trp, and to the best file of this speed and
// CPU level when the match raised that hi-score.
void EndRecording(int ending) {
    const KitReplayEnd end = EndRecord(ending);
    take.active = 0;
    if (KitReplayEndRecording(&end) != 0) return;
    KitReplaySaveLast(LastReplayPath);
    const int* entry = HiScoreEntry();
    if (entry && *entry > take.hi_score_at_start && *entry == static_cast<int>(score[0]) && !ModeFlags.battle) {
        char best[64];
        std::snprintf(best, sizeof best, "Replay/best-speed%02d-cpu%02d.trp", SaveData.speed, SaveData.cpu_level);
        KitReplaySaveLast(best);
    }
    const char* const keep[] = {"last.trp", "best-"};
    KitReplayTrimFolder("Replay", MaxReplayFiles, MaxReplayBytes, keep, 2);
}

void NoteMismatch(int parts) {
    if (replay_verdict.mismatch_frame == 0) {
        replay_verdict.mismatch_frame = take.frames;
        replay_verdict.mismatch_parts = parts;
    }
    view.over = 1;
}

// At the recording's last frame: the playback must end there too, as the
// recording did, with its scores, combos and result.
void CompareEnd(int ending) {
    const KitReplayEnd* recorded = KitReplayEndOf();
    const KitReplayEnd now = EndRecord(ending);
    int parts = 0;
    if (now.score[0] != recorded->score[0] || now.score[1] != recorded->score[1]) parts |= 1 << 0;
    if (now.combo[0] != recorded->combo[0] || now.combo[1] != recorded->combo[1]) parts |= 1 << 1;
    if (now.result != recorded->result || now.ending != recorded->ending) parts |= 1 << 5;
    if (parts) {
        replay_verdict.at_end = 1;
        NoteMismatch(parts);
    }
}

void UpdateStatus() {
    char status[96];
    const KitReplayEnd* end = KitReplayEndOf();
    std::snprintf(status, sizeof status, "REPLAY  %d / %u%s", take.frames, end ? end->frames : 0u,
                  view.paused ? "  paused" : "");
    KitLayerSetStatus(status);
}

}  // namespace

const char* const ReplayPartNames[KitReplayCheckParts] = {"scores", "combos", "ball", "paddles", "blocks", "flow"};

int LoadReplay(const char* path, char* why, int why_size) {
    if (KitReplayLoad(path, why, why_size) != 0) return -1;
    replay_playback = 1;
    replay_verdict = ReplayVerdictRecord{};
    replay_verdict.frames = static_cast<int>(KitReplayEndOf()->frames);
    replay_verdict.checks = KitReplayCheckCount();
    return 0;
}

void EnterReplayMatch() {
    const KitReplayStart* start = KitReplayStartOf();
    if (!replay_playback || !start) return;
    SaveData.speed = start->speed;
    SaveData.cpu_level = start->cpu_level;
    int* flags[KitReplayModeFlags] = {&ModeFlags.battle, &ModeFlags.full_combo, &ModeFlags.random,
                                      &ModeFlags.s_random, &ModeFlags.chaos, &ModeFlags.gravity,
                                      &ModeFlags.speed_mode};
    for (int i = 0; i < KitReplayModeFlags; ++i) *flags[i] = start->mode_flags[i];
    shell.scene = Match;
    shell.sub_state = start->start_phase;
    shell.fade_level = start->fade_level;
    drift_right = start->drift_right;
    rollup_countdown = start->rollup_countdown;
    for (int column = 0; column < 10; ++column)
        for (int row = 0; row < 10; ++row) contact[column][row] = start->contact[row * 10 + column];
    FromReplay(start->ball, ball);
    FromReplay(start->paddle[0], paddle[0]);
    FromReplay(start->paddle[1], paddle[1]);
    for (int i = 0; i < ReplayKeyCount; ++i) take.replay_hold[i] = start->keys_held_before >> i & 1;
    KitRestoreRandomState(start->random_state);
    take.active = 1;
    UpdateStatus();
}

int TakeReplayLayout() {
    const KitReplayStart* start = KitReplayStartOf();
    if (!replay_playback || !start) return 0;
    for (int index = 0; index < KitReplayCells; ++index) block[index % 10][index / 10].value = start->layout[index];
    return 1;
}

int ReplayStepsThisPass() {
    if (!replay_playback) return 1;
    for (int i = 0; i < ReplayKeyCount; ++i) view.hold[i] = KeyHold[MatchKeys[i]] > 0 ? view.hold[i] + 1 : 0;
    if (KeyHold[KitKeyEscape] == 1) view.over = 1;
    if (view.over) return 0;
    const int space = 8, right = 5;
    // The pass that pauses still draws its frame, which the pauses after it show.
    const bool pausing = view.hold[space] == 1 && !view.paused;
    if (view.hold[space] == 1) view.paused = !view.paused;
    UpdateStatus();
    if (view.paused) return pausing ? 1 : 0;
    return view.hold[right] > 0 ? FastSteps : 1;
}

int ReplayHoldsPicture() {
    return replay_playback && view.paused_last_pass;
}

void NoteReplayPass() { view.paused_last_pass = replay_playback && view.paused; }

int ReplayPlaybackOver() { return replay_playback && view.over; }

void BeforeMatchStep() {
    take.step_is_match = 0;
    if (replay_playback) {
        if (!take.active || view.over) return;
        const uint16_t keys = KitReplayNextKeys();
        for (int i = 0; i < ReplayKeyCount; ++i) {
            take.replay_hold[i] = keys >> i & 1 ? take.replay_hold[i] + 1 : 0;
            KeyHold[MatchKeys[i]] = take.replay_hold[i];
        }
    } else {
        if (shell.scene != Match) return;
        if (!take.active) {
            take = MatchTake{};
            take.active = 1;
            BeginRecording();
        }
        uint16_t keys = 0;
        for (int i = 0; i < ReplayKeyCount; ++i)
            if (KeyHold[MatchKeys[i]] > 0) keys |= static_cast<uint16_t>(1u << i);
        KitReplayRecordKeys(keys);
    }
    take.step_is_match = 1;
    take.phase_before = shell.sub_state;
    take.over_before = MatchOver();
}

void AfterMatchStep() {
    if (!take.step_is_match) return;
    ++take.frames;
    if (take.phase_before == MatchPhase::Playing && take.over_before && paused == 0) take.result_reached = 1;
    if (!replay_playback && take.phase_before == MatchPhase::SettingUp) {
        int layout[KitReplayCells];
        CurrentLayout(layout);
        KitReplaySetLayout(layout);
    }
    if (take.frames % KitReplayCheckInterval == 0) {
        uint32_t parts[KitReplayCheckParts];
        HashMatchState(parts);
        if (!replay_playback) {
            KitReplayRecordCheck(parts);
        } else {
            uint32_t recorded[KitReplayCheckParts];
            const int index = take.frames / KitReplayCheckInterval - 1;
            if (KitReplayCheckAt(index, recorded) == 0) {
                int differing = 0;
                for (int part = 0; part < KitReplayCheckParts; ++part)
                    if (parts[part] != recorded[part]) differing |= 1 << part;
                if (differing) {
                    replay_verdict.mismatch_check = index + 1;
                    NoteMismatch(differing);
                    return;
                }
                replay_verdict.checks_held = index + 1;
            }
        }
    }

    int ending = -1;
    if (shell.scene != Match) ending = KitReplayLeft;
    else if (take.phase_before == MatchPhase::FadingOut && shell.sub_state == MatchPhase::SettingUp)
        ending = KitReplayRestarted;
    if (!replay_playback) {
        if (ending >= 0) EndRecording(ending);
        return;
    }
    const int recorded_frames = static_cast<int>(KitReplayEndOf()->frames);
    if (ending >= 0 && take.frames < recorded_frames) {
        // The match ended before the recording did.
        replay_verdict.at_end = 1;
        NoteMismatch(1 << 5);
    } else if (take.frames == recorded_frames) {
        CompareEnd(ending >= 0 ? ending : KitReplayStopped);
        replay_verdict.played = take.frames;
        take.active = 0;
        view.over = 1;
    }
    if (view.over) return;
    UpdateStatus();
}

void EndRecordingAtExit() {
    if (!replay_playback && take.active) EndRecording(KitReplayStopped);
    if (replay_playback) replay_verdict.played = take.frames;
}
