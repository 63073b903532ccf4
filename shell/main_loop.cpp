// The process entry's work: start-up, the frame loop, the scene dispatch,
// the preloaded media, the shared fade and the screenshot key.
#include <cstdint>
#include <cstdio>

#include "archive/file_ops.h"
#include "platform/kit_draw.h"
#include "platform/kit_input.h"
#include "platform/kit_language.h"
#include "platform/kit_layer.h"
#include "platform/kit_sound.h"
#include "platform/kit_system.h"
#include "platform/kit_time.h"
#include "platform/kit_window.h"
#include "match/match.h"
#include "shell/shell.h"

namespace {

// The start-up box's texts in Shift-JIS, each with its key in the catalogs
// (the same text in UTF-8): in the player's language when one was chosen.
// "ウィンドウモードで起動しますか？" (start in window mode?)
constexpr char kStartQuestion[] =
    "\x83\x45\x83\x42\x83\x93\x83\x68\x83\x45\x83\x82\x81\x5b\x83\x68\x82\xc5\x8b\x4e"
    "\x93\xae\x82\xb5\x82\xdc\x82\xb7\x82\xa9\x81\x48";
constexpr const char* kStartQuestionSource = KitTextSource("ウィンドウモードで起動しますか？");
// "起動方法の選択" (choice of start-up mode)
constexpr char kStartCaption[] = "\x8b\x4e\x93\xae\x95\xfb\x96\x40\x82\xcc\x91\x49\x91\xf0";
constexpr const char* kStartCaptionSource = KitTextSource("起動方法の選択");

constexpr int kHoldToQuit = 30;   // frames of Escape

void StepScene() {
    switch (shell.scene) {
    case Logo: StepLogo(); break;
    case Title: StepTitle(); break;
    case Match: StepMatch(); break;
    case StaffRoll: StepStaffRoll(); break;
    case SaveError: StepSaveError(); break;
    default: break;   // no step: the frame stays black
    }
    // The player's layer lists the keys of the scene the game is now in.
    KitLayerSetScene(shell.scene == Title ? KitLayerSceneTitle : shell.scene == Match ? KitLayerSceneMatch
                                                                                      : KitLayerSceneOther);
}

// The loop test, before every frame body; false ends the loop.
bool BeginPass() {
    if (KitFlip() != 0) return false;
    WaitFrame();
    if (KitProcessMessages() != 0) return false;
    // A paused replay shows its last picture again.
    if (!ReplayHoldsPicture()) KitClearScreen();
    UpdateKeyHold();
    return KeyHold[KitKeyEscape] < kHoldToQuit;
}

}  // namespace

void LoadAssets() {
    images.logo = KitLoadImage("media\\image\\logo.png");
    images.title = KitLoadImage("media\\image\\title.png");
    images.subtitle = KitLoadImage("media\\image\\subtitle.png");
    KitLoadDivImage("media\\image\\num.png", 10, 10, 1, 30, 60, images.digit);
    images.frame = KitLoadImage("media\\image\\frame.png");
    images.block_sheet = KitLoadImage("media\\image\\block3.png");
    images.ball[0] = KitLoadImage("media\\image\\ball0.png");
    images.ball[1] = KitLoadImage("media\\image\\ball1.png");
    images.bar[0] = KitLoadImage("media\\image\\bar0.png");
    images.bar[1] = KitLoadImage("media\\image\\bar1.png");
    images.win = KitLoadImage("media\\image\\win.png");
    images.lose = KitLoadImage("media\\image\\lose.png");
    images.draw = KitLoadImage("media\\image\\draw.png");
    images.pause = KitLoadImage("media\\image\\pause.png");
    images.battle = KitLoadImage("media\\image\\battle.png");

    sounds.rollup_tick = KitLoadSound("media\\se\\cursor2.wav", 3);
    sounds.wall = KitLoadSound("media\\se\\cursor5.wav", 3);
    sounds.reflect = KitLoadSound("media\\se\\reflect.wav", 3);
    sounds.miss = KitLoadSound("media\\se\\cancel5.wav", 3);
    sounds.block_break = KitLoadSound("media\\se\\cursor8.wav", 3);

    LoadSaveData();
}

void ApplyFade() {
    // Truncated toward zero; out-of-range levels (and NaN) act as the
    // nearer bound, without an out-of-range float-to-int conversion.
    float level = shell.fade_level;
    int param = 0;
    if (level >= 255.0f) param = 255;
    else if (level > 0.0f) param = static_cast<int>(level);
    KitSetBlendMode(KitBlendAlpha, param);
}

void TakeScreenshot() {
    KitDateTime now;
    KitLocalDateTime(&now);
    char name[100];
    std::snprintf(name, sizeof name, "ScreenShot\\%d_%d%02d%02d%02d%02d%02d.bmp",
                  SaveData.shot_counter, now.year % 100, now.month, now.day, now.hour,
                  now.minute, now.second);
    KitSaveScreenshot(name, 0, 0, KitScreenWidth, KitScreenHeight);
    // Past the largest number the counter starts over at 1, where a fresh
    // save file starts; the time in the name keeps the files apart.
    SaveData.shot_counter = SaveData.shot_counter == INT32_MAX ? 1 : SaveData.shot_counter + 1;
    KitPlaySoundFile("media\\se\\pi.wav", KitPlayBack);
}

int GameMain() {
    int answer = KitAskYesNoCancel(KitTextShiftJis(kStartQuestionSource, kStartQuestion),
                                   KitTextShiftJis(kStartCaptionSource, kStartCaption));
    if (answer == KitAnswerCancel) return 0;
    if (answer == KitAnswerYes) KitSetWindowMode(1);
    KitSetLogFile(0);
    KitSetWindowTitle("Tessel -Prototype-");
    KitSetWindowIcon(1);
    // A start that fails (no display, a second copy already open) reports
    // status 1, not the 0 of every other path: it is a failure, and scripts
    // and `make run` must see it as one.
    if (KitStart() == -1) return 1;
    if (KitSelectBackBuffer() != 0) {
        KitStop();
        return 1;
    }
    SetArchiveUse(1);
    SetArchiveExtension("K-VA");
    SetArchiveKeyString(TESSEL_ARCHIVE_KEY_STRING);
    LoadAssets();
    EnterReplayMatch();

    int frame_body = 0;
    while (BeginPass()) {
        BeginFrame();
        const int steps = ReplayStepsThisPass();
        for (int step = 0; step < steps; ++step) {
            if (step > 0 || ReplayHoldsPicture()) KitClearScreen();
            BeforeMatchStep();
            StepScene();
            AfterMatchStep();
        }
        NoteReplayPass();
        if (KeyHold[KitKeyF11] == 1) TakeScreenshot();
        if (frame_observer) frame_observer(++frame_body);
        if (ReplayPlaybackOver()) break;
    }
    EndRecordingAtExit();
    // A replay's playback leaves Data.dat as it found it.
    if (!replay_playback) StoreSaveData();
    KitStop();
    return 0;
}
