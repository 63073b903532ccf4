// The title scene: loads and starts the title music, fades in the title and
// the subtitle, then serves the menu keys until Space (a match) or the
// console's "STAFF" (the staff roll) fades picture and music out.
#include <cstring>

#include "shell/shell.h"
#include "shell/title_phase.h"
#include "platform/kit_draw.h"
#include "platform/kit_input.h"
#include "platform/kit_prompt.h"
#include "platform/kit_sound.h"
#include "platform/kit_text.h"
#include "platform/kit_window.h"

namespace {

const char version_text[] = "VER:0.4.0.4 Pre-Alpha";
const char credit_line[] = "(C)2026 Tessel dev team";
static_assert(sizeof credit_line - 1 == 23, "the credit line is 23 characters");

// Title music stopped for the staff roll; released by the next Loading frame
// so repeated staff rolls leave no handle behind.
int music_left_by_staff_roll = -1;

unsigned White() { return KitColor(255, 255, 255); }

void DrawBackdrop()
{
    KitDrawImage(0, 164, images.title, 1);
    KitDrawText(640 - KitTextWidth(credit_line, 23), 316, White(), credit_line);
}

void DrawSubtitle() { KitDrawImage(320, 367, images.subtitle, 1); }

// Only the flags that are on get a line, from y 48 down.
void DrawModeList()
{
    struct ModeLabel {
        const int* flag;
        const char* label;
    };
    const ModeLabel labels[] = {
        {&ModeFlags.full_combo, "FULLCOMBO MODE"}, {&ModeFlags.random, "RANDOM MODE"},
        {&ModeFlags.s_random, "S-RANDOM MODE"},    {&ModeFlags.chaos, "CHAOS MODE"},
        {&ModeFlags.gravity, "GRAVITY MODE"},      {&ModeFlags.speed_mode, "SPEED MODE"},
    };
    const unsigned red = KitColor(255, 0, 0);
    int y = 48;
    for (const ModeLabel& mode : labels) {
        if (*mode.flag != 1) continue;
        KitDrawText(0, y, red, mode.label);
        y += 16;
    }
}

void ClearModeFlags()
{
    int* flags[] = {&ModeFlags.battle,  &ModeFlags.full_combo, &ModeFlags.random,
                    &ModeFlags.s_random, &ModeFlags.chaos,     &ModeFlags.gravity,
                    &ModeFlags.speed_mode};
    bool any_was_on = false;
    for (int* flag : flags) {
        if (*flag == 1) {
            *flag = 0;
            any_was_on = true;
        }
    }
    if (any_was_on) KitPlaySoundFile("media\\se\\cancel4.wav", KitPlayBack);
}

void DrawCpuLevelLine()
{
    if (ModeFlags.battle)
        KitDrawText(0, 32, White(), "BATTLE MODE");
    else
        KitDrawFormat(0, 32, White(), "CPULEVEL:%d", SaveData.cpu_level);
}

// F1: the number entry for the speed, 1..99. A cancelled entry, or one ended
// by closing the window, keeps the old speed. The CPU level never ends above
// the speed.
void EditSpeed()
{
    KitDrawText(0, 0, White(), version_text);
    KitDrawText(0, 16, White(), "SPEED:");
    DrawCpuLevelLine();
    const int previous = SaveData.speed;
    const int entered = KitInputNumber(KitTextWidth("SPEED:", 6), 16, 99, 1, 1);
    SaveData.speed = (entered >= 1 && entered <= 99) ? entered : previous;
    if (SaveData.speed < SaveData.cpu_level) SaveData.cpu_level = SaveData.speed;
}

// F2: the number entry for the CPU level, 1..speed. A cancelled entry, or one
// ended by closing the window, keeps the old level.
void EditCpuLevel()
{
    KitDrawText(0, 0, White(), version_text);
    KitDrawFormat(0, 16, White(), "SPEED:%d", SaveData.speed);
    KitDrawText(0, 32, White(), "CPULEVEL:");
    const int previous = SaveData.cpu_level;
    const int entered = KitInputNumber(KitTextWidth("CPULEVEL:", 9), 32, SaveData.speed, 1, 1);
    SaveData.cpu_level = (entered >= 1 && entered <= SaveData.speed) ? entered : previous;
}

void DrawHeader()
{
    KitDrawText(0, 0, White(), version_text);
    KitDrawFormat(0, 16, White(), "SPEED:%d", SaveData.speed);
    DrawCpuLevelLine();
    // Battle mode shows the stored score of the current pair as well.
    const int best = SaveData.hi_score[SaveData.speed - 1][SaveData.cpu_level - 1];
    KitDrawFormat(640 - KitFormatWidth("HI-SCORE:%08d", best), 0, White(), "HI-SCORE:%08d", best);
}

void StepLoading()
{
    KitSetBlendMode(KitBlendNone, 0);
    KitDrawText(640 - KitTextWidth("Now Loading...", 14), 464, KitColor(0, 255, 255),
                "Now Loading...");
    // Show the notice now: loading the music takes a moment.
    KitFlip();
    ApplyFade();
    if (music_left_by_staff_roll != -1) {
        KitReleaseSound(music_left_by_staff_roll);
        music_left_by_staff_roll = -1;
    }
    music_slot = KitLoadSound("media\\bgm\\tam-x04_loop.ogg", 3);
    KitPlaySound(music_slot, KitPlayLoop);
    shell.sub_state = TitlePhase::TitleFadingIn;
}

// 2.833333 per frame in float: 91 frames, the last one past 255.
void StepTitleFadingIn()
{
    if (shell.fade_level < 255.0f) shell.fade_level += 2.833333f;
    ApplyFade();
    DrawBackdrop();
    if (shell.fade_level >= 255.0f) {
        shell.sub_state = TitlePhase::SubtitleFadingIn;
        shell.fade_level = 0.0f;
    }
}

void StepSubtitleFadingIn()
{
    KitSetBlendMode(KitBlendNone, 0);
    DrawBackdrop();
    if (shell.fade_level < 255.0f) shell.fade_level += 2.833333f;
    ApplyFade();
    DrawSubtitle();
    if (shell.fade_level >= 255.0f) {
        // The blend mode stays at full alpha for the menu frames.
        shell.sub_state = TitlePhase::Waiting;
        shell.fade_level = 255.0f;
    }
}

void StepWaiting()
{
    if (KeyHold[KitKeyF4] == 1) {
        RunOptionConsole();
        if (std::strcmp(shell.option_command, "STAFF") == 0) return;
    }
    // Drawn before the F5 test: the frame that clears the flags still lists them.
    DrawModeList();
    if (KeyHold[KitKeyF5] == 1) ClearModeFlags();
    DrawBackdrop();
    DrawSubtitle();
    if (KeyHold[KitKeySpace] == 1) {
        KitPlaySoundFile("media\\se\\decide4.wav", KitPlayBack);
        shell.sub_state = TitlePhase::FadingOut;
    }
    if (KeyHold[KitKeyF1] == 1)
        EditSpeed();
    else if (KeyHold[KitKeyF2] == 1 && ModeFlags.battle == 0)
        EditCpuLevel();
    else
        DrawHeader();
    const int w = KitTextWidth("PRESS SPACE KEY", 15);
    KitDrawText(320 - w / 2, 465, White(), "PRESS SPACE KEY");
}

// 4.25 per frame from 255: 60 frames, the music volume following the picture.
void StepFadingOut()
{
    if (shell.fade_level > 0.0f) shell.fade_level -= 4.25f;
    ApplyFade();
    DrawBackdrop();
    DrawSubtitle();
    KitSetSoundVolume(static_cast<int>(shell.fade_level), music_slot);
    if (shell.fade_level > 0.0f) return;
    KitStopSound(music_slot);
    if (std::strcmp(shell.option_command, "STAFF") == 0) {
        music_left_by_staff_roll = music_slot;
        shell.scene = StaffRoll;
        KitSetBlendMode(KitBlendNone, 0);
    } else {
        shell.sub_state = TitlePhase::Leaving;
    }
}

void StepLeaving()
{
    KitReleaseSound(music_slot);
    shell.scene = Match;
    shell.sub_state = 0;
    shell.fade_level = 0.0f;
}

}  // namespace

void StepTitle()
{
    switch (shell.sub_state) {
    case TitlePhase::Loading: StepLoading(); break;
    case TitlePhase::TitleFadingIn: StepTitleFadingIn(); break;
    case TitlePhase::SubtitleFadingIn: StepSubtitleFadingIn(); break;
    case TitlePhase::Waiting: StepWaiting(); break;
    case TitlePhase::FadingOut: StepFadingOut(); break;
    case TitlePhase::Leaving: StepLeaving(); break;
    }
}
