// The match scene: loading notice, set-up, fade-in, play with pause, abort,
// restart and clear keys, the result, fade-out and the return to the title.
#include <cstring>

#include "match/match.h"
#include "platform/kit_draw.h"
#include "platform/kit_input.h"
#include "platform/kit_sound.h"
#include "platform/kit_text.h"
#include "platform/kit_window.h"
#include "shell/shell.h"

namespace {

// Runs the match scene one step per call: StepMatch picks a handler by shell.sub_state, and the
// handlers move on by writing that field. A round goes from set-up through fade-in and play to
// fade-out, which leads back to set-up on a restart or on to Leaving and the title. Both of these
// ways release music_slot and set it to -1. While the round is over, FinishMatch is called again
// in each unpaused frame until a key ends it.
constexpr float FadeStep = 4.25f;
constexpr double ScoreCap = 99999999;

bool JustPressed(int key) { return KeyHold[key] == 1; }

void ShowLoadingNotice() {
    KitSetBlendMode(KitBlendNone, 0);
    const char* notice = "Now Loading...";
    int width = KitTextWidth(notice, static_cast<int>(std::strlen(notice)));
    KitDrawText(KitScreenWidth - width, 464, KitColor(0, 255, 255), notice);
    // Flipped here because SetupRound may follow within the same StepMatch call, and the notice
    // has to be on screen while it works.
    KitFlip();
    ApplyFade();
}

void StopMusic() {
    if (KitSoundPlaying(music_slot) == 1) KitStopSound(music_slot);
}

void StepPlaying() {
    if (JustPressed(KitKeyBack)) shell.sub_state = MatchPhase::FadingOut;
    if (JustPressed(KitKeyF12)) {
        restart_requested = 1;
        shell.sub_state = MatchPhase::FadingOut;
    }
    // Once the round is over, Space belongs to FinishMatch as a leave key. Pausing then would also
    // stop the call below that reads it.
    if (JustPressed(KitKeySpace) && all_cleared == 0 && !(score[0] == ScoreCap && score[1] == ScoreCap)) {
        paused = !paused;
    }
    if (JustPressed(KitKeyF3)) {
        for (auto& column : block) {
            for (FieldObject& cell : column) cell.state = 0;
        }
    }
    // The order of the tests matters: a pause skips UpdatePlay, and FinishMatch runs only once
    // UpdatePlay reports the end.
    if (paused == 0 && UpdatePlay() == 1 && FinishMatch() == 1) shell.sub_state = MatchPhase::FadingOut;
    DrawField();
}

void StepFadingOut() {
    if (shell.fade_level > 0) shell.fade_level -= FadeStep;
    ApplyFade();
    DrawField();
    if (shell.fade_level <= 0) {
        StopMusic();
        if (restart_requested == 1) {
            restart_requested = 0;
            // The next set-up loads the music anew; this round's copy goes now.
            KitReleaseSound(music_slot);
            music_slot = -1;
            shell.sub_state = MatchPhase::SettingUp;
        } else {
            shell.sub_state = MatchPhase::Leaving;
        }
        // The last step can land below 0 if the fade began between multiples of FadeStep, and the
        // next fade-in should start from exactly 0.
        shell.fade_level = 0;
    }
}

}  // namespace

void StepMatch() {
    // Handlers overwrite sub_state, so the phase is read once and a change takes effect on the
    // next call.
    int phase = shell.sub_state;
    if (phase == MatchPhase::Loading || phase == MatchPhase::SettingUp) ShowLoadingNotice();

    switch (phase) {
    case MatchPhase::Loading:
        shell.sub_state = MatchPhase::SettingUp;
        break;
    case MatchPhase::SettingUp:
        SetupRound();
        KitPlaySound(music_slot, KitPlayLoop);
        // Set after SetupRound, so that nothing the set-up does to the combos can undo it.
        if (ModeFlags.full_combo) combo[0] = combo[1] = 99;
        shell.sub_state = MatchPhase::FadingIn;
        break;
    case MatchPhase::FadingIn:
        // From 0 this takes 60 calls, as 60 * 4.25 = 255.
        if (shell.fade_level < 255) shell.fade_level += FadeStep;
        ApplyFade();
        DrawField();
        if (shell.fade_level >= 255) {
            shell.fade_level = 255;
            shell.sub_state = MatchPhase::Playing;
        }
        break;
    case MatchPhase::Playing:
        StepPlaying();
        break;
    case MatchPhase::FadingOut:
        StepFadingOut();
        break;
    case MatchPhase::Leaving:
        KitReleaseSound(music_slot);
        music_slot = -1;
        shell.scene = Title;
        shell.sub_state = 0;
        break;
    default:
        break;
    }
}

int FinishMatch() {
    const bool battle = ModeFlags.battle != 0;
    // The paddle states double as a first-call mark: they are set to 0 at the end, so later calls
    // skip the high score, the block clearing and the jingle.
    const bool first_frame = paddle[0].state != 0;

    int speed = SaveData.speed, cpu = SaveData.cpu_level;
    // Settings count from 1 and the table from 0, so speed 1 with level 99 uses hi_score[0][98].
    // Settings outside 1 to 99 record nothing.
    if (speed >= 1 && speed <= 99 && cpu >= 1 && cpu <= 99) {
        int32_t& best = SaveData.hi_score[speed - 1][cpu - 1];
        if (best < score[0] && first_frame && !battle) best = static_cast<int32_t>(score[0]);
    }

    if (first_frame) {
        for (auto& column : block) {
            for (FieldObject& cell : column) cell.state = 0;
        }
    }
    StopMusic();

    const char* jingle = nullptr;
    if (!battle) {
        if (score[0] > score[1]) {
            KitDrawImage(5, 192, images.win, 1);
            jingle = "media\\se\\clear1.mp3";
        } else if (score[0] < score[1]) {
            KitDrawImage(5, 192, images.lose, 1);
            jingle = "media\\se\\soft-c02.wav";
        } else {
            KitDrawImage(5, 192, images.draw, 1);
            jingle = "media\\se\\soft-m02.wav";
        }
        if (first_frame) KitPlaySoundFile(jingle, KitPlayBack);
    } else if (score[0] > score[1]) {
        // In battle each player gets a picture on their own half: the upper one is for side 1, the
        // lower one for side 0.
        KitDrawImage(5, 74, images.lose, 1);
        KitDrawImage(5, 309, images.win, 1);
    } else if (score[0] < score[1]) {
        KitDrawImage(5, 74, images.win, 1);
        KitDrawImage(5, 309, images.lose, 1);
    } else {
        KitDrawImage(5, 192, images.draw, 1);
    }

    if (JustPressed(KitKeyReturn) || JustPressed(KitKeySpace)) return 1;
    paddle[0].state = 0;
    paddle[1].state = 0;
    return 0;
}
