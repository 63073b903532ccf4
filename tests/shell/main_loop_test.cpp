// The frame loop run whole on the headless drive: quitting with Escape, the
// screenshot key, scenes without a step, the start-up answers and the save
// file written on every orderly exit.
#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/kit_headless.h"
#include "platform/kit_input.h"
#include "platform/kit_draw.h"
#include "platform/kit_system.h"
#include "platform/kit_text.h"
#include "platform/kit_time.h"
#include "platform/kit_window.h"
#include "shell/shell.h"
#include "temp_dir.h"

namespace {

namespace fs = std::filesystem;

// Runs GameMain; `each_frame(n)` runs after frame body n and may set the
// keys for body n + 1. The run ends after `max_frames` bodies at the latest.
struct LoopRun {
    // May be left empty; the run then lasts until max_frames or until the game ends by itself.
    std::function<void(int)> each_frame;
    int max_frames = 100;
    // Number of the last body that ran; stays 0 when GameMain returns before the first.
    int bodies = 0;
};
// The run that Observe reports to, as the observer is handed nothing but the frame number. Set
// while GameMain runs and null otherwise.
LoopRun* current = nullptr;

// The body is counted before the hook runs. The quit request comes last, so a run with max_frames
// 5 ends with bodies at 5.
void Observe(int frame) {
    current->bodies = frame;
    if (current->each_frame) current->each_frame(frame);
    if (frame >= current->max_frames) KitHeadlessRequestQuit();
}

// Runs GameMain against the shell's globals. SetUp puts them back to their start values, and tests
// with several runs call it again between them, since the last run's counters and scene would
// otherwise carry over.
class MainLoopTest : public ::testing::Test {
protected:
    void SetUp() override {
        shell = ShellState{};
        std::memset(KeyHold, 0, sizeof KeyHold);
        frame_count = 0;
        window_start = 0;
    }
    // Plays one whole game on a fresh headless drive. `answer` is the reply to the start-up
    // question; the observer is taken off again afterwards so that it cannot reach a finished run.
    void Run(LoopRun& run, int answer = KitAnswerYes, int start_scene = Logo) {
        KitHeadlessOptions options;
        options.answer = answer;
        KitUseHeadless(options);
        shell.scene = start_scene;
        current = &run;
        frame_observer = Observe;
        EXPECT_EQ(GameMain(), 0);
        frame_observer = nullptr;
        current = nullptr;
    }
    // File names in text order, which is the order of the shots only while their numbers have
    // equally many digits: 10_ would sort before 2_. A missing folder gives an empty list.
    static std::vector<std::string> Screenshots() {
        std::vector<std::string> names;
        if (!fs::exists("ScreenShot")) return names;
        for (const auto& entry : fs::directory_iterator("ScreenShot")) names.push_back(entry.path().filename());
        std::sort(names.begin(), names.end());
        return names;
    }
    // Reads four bytes at a byte offset of the save file. A missing file or one of the wrong size
    // gives -999, a value no test here expects, so the comparison fails instead of reading past
    // the end.
    static int32_t SavedInt(size_t offset) {
        std::ifstream in("Data.dat", std::ios::binary);
        std::vector<char> bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
        if (bytes.size() != sizeof(SaveRecord)) return -999;
        int32_t value;
        std::memcpy(&value, bytes.data() + offset, 4);
        return value;
    }
    TempDirectory dir;
};

TEST_F(MainLoopTest, EscapeQuitsOnTheThirtiethHeldFrameOnly) {
    struct Case { int held_frames; int want_bodies; };
    // Released after 29 frames, Escape does nothing and the run goes on to its limit of 60. Held
    // for 30 or longer, it ends the loop before body 30, so 29 bodies have run.
    for (Case c : {Case{29, 60}, Case{30, 29}, Case{200, 29}}) {
        SCOPED_TRACE(testing::Message() << "Escape held " << c.held_frames << " frames");
        SetUp();
        fs::remove("Data.dat");
        LoopRun run;
        run.max_frames = 60;
        // Down for bodies 1 .. held_frames; the loop test before body 30 sees
        // the thirtieth consecutive frame.
        KitUseHeadless(KitHeadlessOptions{});
        run.each_frame = [&](int frame) { KitHeadlessSetKey(KitKeyEscape, frame + 1 <= c.held_frames); };
        shell.scene = Logo;
        current = &run;
        frame_observer = Observe;
        // Body 1 comes before the first observer call, so its key must be down already. This is
        // why the steps of Run are written out here: the press belongs between choosing the drive
        // and GameMain.
        KitHeadlessSetKey(KitKeyEscape, 1);
        EXPECT_EQ(GameMain(), 0);
        frame_observer = nullptr;
        EXPECT_EQ(run.bodies, c.want_bodies);
        EXPECT_EQ(fs::file_size("Data.dat"), 39220u) << "saved on the way out";
    }
}

TEST_F(MainLoopTest, F11TakesOneScreenshotPerPressNumberedFromTheSaveFile) {
    // The game does not make this folder in these runs; without it no shot would be written.
    fs::create_directory("ScreenShot");
    LoopRun run;
    run.max_frames = 30;
    // Held for bodies 3 .. 12, then pressed again for body 20.
    run.each_frame = [](int frame) {
        // The observer runs after a body, so the keys it sets are those of the next one. Ten held
        // frames must give one shot, and the new press at 20 the second.
        int next = frame + 1;
        KitHeadlessSetKey(KitKeyF11, (next >= 3 && next <= 12) || next == 20);
    };
    Run(run);
    std::vector<std::string> shots = Screenshots();
    ASSERT_EQ(shots.size(), 2u);
    EXPECT_EQ(shots[0].substr(0, 2), "1_");
    EXPECT_EQ(shots[1].substr(0, 2), "2_");
    // 54 bytes and three for each of the 640 by 480 pixels: 921654 in all.
    EXPECT_EQ(fs::file_size(fs::path("ScreenShot") / shots[0]), 54u + 640 * 480 * 3);
    // The stored counter is the next number to use, not the last one used: shots 1 and 2 leave 3.
    EXPECT_EQ(SavedInt(12), 3);

    // The next run goes on from the stored counter.
    SetUp();
    LoopRun again;
    again.max_frames = 3;
    again.each_frame = [](int frame) { KitHeadlessSetKey(KitKeyF11, frame + 1 == 2); };
    Run(again);
    shots = Screenshots();
    ASSERT_EQ(shots.size(), 3u);
    EXPECT_EQ(shots[2].substr(0, 2), "3_");
    EXPECT_EQ(SavedInt(12), 4);
}

// The counter names the shot and goes up by one; at the largest value it
// starts over at 1, where a fresh save file starts, instead of overflowing.
TEST_F(MainLoopTest, ScreenshotNameFollowsTheCounterAndTheLocalTime) {
    struct Case { int32_t counter; const char* number; int32_t next; };
    // An ordinary value, the largest one, which must go to 1, and a negative one, which is used as
    // it stands and counted up to -2.
    const Case cases[] = {{41, "41", 42}, {INT32_MAX, "2147483647", 1}, {-3, "-3", -2}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.number);
        SetUp();
        fs::remove_all("ScreenShot");
        fs::create_directory("ScreenShot");
        SaveRecord record{};
        record.speed = 4;
        record.cpu_level = 3;
        record.shot_counter = c.counter;
        // The stream is a temporary that closes at the end of this statement, so the file is
        // complete before the game reads it.
        std::ofstream("Data.dat", std::ios::binary).write(reinterpret_cast<const char*>(&record), sizeof record);
        LoopRun run;
        run.max_frames = 2;
        KitDateTime before;
        KitLocalDateTime(&before);
        run.each_frame = [](int frame) { KitHeadlessSetKey(KitKeyF11, frame == 1); };
        Run(run);
        std::vector<std::string> shots = Screenshots();
        ASSERT_EQ(shots.size(), 1u);
        char prefix[32];
        // The year has no leading zero here, unlike month and day: 2009 would give 9, not 09.
        std::snprintf(prefix, sizeof prefix, "%s_%d%02d%02d", c.number, before.year % 100, before.month, before.day);
        EXPECT_EQ(shots[0].rfind(prefix, 0), 0u) << shots[0];
        // Ten characters follow the date. With counter 41 and a two-digit year the prefix has 9,
        // so the whole name has 19.
        EXPECT_EQ(shots[0].size(), std::strlen(prefix) + 6 + 4) << shots[0];
        EXPECT_EQ(SavedInt(12), c.next);
    }
}

TEST_F(MainLoopTest, MissingScreenshotFolderStillCountsAndCreatesNothing) {
    LoopRun run;
    run.max_frames = 2;
    run.each_frame = [](int frame) { KitHeadlessSetKey(KitKeyF11, frame == 1); };
    Run(run);
    EXPECT_FALSE(fs::exists("ScreenShot"));
    EXPECT_EQ(SavedInt(12), 2);
    // The save file must be the sole entry, which also rules out a shot written beside the missing
    // folder.
    for (const auto& entry : fs::directory_iterator(".")) EXPECT_EQ(entry.path().filename(), "Data.dat");
}

TEST_F(MainLoopTest, SceneWithoutAStepLeavesTheFrameBlackAndKeysWork) {
    fs::create_directory("ScreenShot");
    LoopRun run;
    run.max_frames = 100;
    bool all_black = true;
    run.each_frame = [&](int frame) {
        // Looked at after each body, so one lit pixel in any frame turns all_black false for good;
        // a single check after the run then covers them all.
        const uint16_t* pixels = KitBackBufferPixels();
        for (int i = 0; i < 640 * 480; ++i) all_black = all_black && pixels[i] == 0;
        KitHeadlessSetKey(KitKeyF11, frame + 1 == 4);
        KitHeadlessSetKey(KitKeyEscape, frame + 1 >= 10);
    };
    Run(run, KitAnswerYes, 7);
    EXPECT_TRUE(all_black);
    EXPECT_EQ(shell.scene, 7);
    EXPECT_EQ(run.bodies, 38);   // Escape from body 10, quit before body 39
    EXPECT_EQ(Screenshots().size(), 1u);
}

TEST_F(MainLoopTest, CancelEndsBeforeAnythingIsWritten) {
    LoopRun run;
    Run(run, KitAnswerCancel);
    // No body ran, so the observer never set the count.
    EXPECT_EQ(run.bodies, 0);
    EXPECT_FALSE(fs::exists("Data.dat"));
}

TEST_F(MainLoopTest, ClosingTheSaveErrorScreenWritesTheFileBackWithItsFlag) {
    SaveRecord record{};
    // The flag sends the game to SaveError although Run starts it at Logo. The flag must survive
    // the write on the way out, while the speed of 150 comes back as 99.
    record.error_flag = 1;
    record.speed = 150;
    record.cpu_level = 2;
    std::ofstream("Data.dat", std::ios::binary).write(reinterpret_cast<const char*>(&record), sizeof record);
    LoopRun run;
    run.max_frames = 5;
    Run(run);
    EXPECT_EQ(shell.scene, SaveError);
    EXPECT_EQ(run.bodies, 5);
    EXPECT_EQ(SavedInt(0), 1);
    EXPECT_EQ(SavedInt(4), 99);   // written back clamped
}

// ApplyFade's level as the blender sees it: the brightest pixel of a white
// glyph drawn at that level on black.
int BrightestAfterFade(float level) {
    KitClearScreen();
    shell.fade_level = level;
    ApplyFade();
    KitDrawText(0, 0, KitColor(255, 255, 255), "#");
    // Blending is switched off again so that the level tested here does not affect what is drawn
    // next.
    KitSetBlendMode(KitBlendNone, 0);
    const uint16_t* pixels = KitBackBufferPixels();
    int brightest = 0;
    // The glyph's cell is 8 by 16 pixels at the top left of rows 640 wide. Shifting by 11 keeps
    // the top five bits of a 16-bit pixel, so full white reads as 31.
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 8; ++x) brightest = std::max(brightest, pixels[y * 640 + x] >> 11);
    return brightest;   // red, 0 .. 31
}

TEST(ApplyFadeTest, LevelIsTruncatedAndOutOfRangeLevelsActAsTheNearerBound) {
    EXPECT_EQ(BrightestAfterFade(255.0f), 31);
    EXPECT_EQ(BrightestAfterFade(0.0f), 0);
    // Equal results for 127.9 and 127 show that the fraction is cut off, not rounded.
    EXPECT_EQ(BrightestAfterFade(127.9f), BrightestAfterFade(127.0f));
    EXPECT_LT(BrightestAfterFade(127.0f), BrightestAfterFade(200.0f));
    EXPECT_GT(BrightestAfterFade(127.0f), 0);
    // 257.8 would be almost black if it wrapped round to 1 in a byte, so it must stay at full
    // brightness. The huge values do not fit an int and have to be bounded before conversion; NaN
    // counts as the lower bound.
    struct Case { float level; int want; };
    for (Case c : {Case{257.8f, 31}, Case{1e30f, 31}, Case{-0.5f, 0}, Case{-1e30f, 0},
                   Case{__builtin_nanf(""), 0}})
        EXPECT_EQ(BrightestAfterFade(c.level), c.want) << "level " << c.level;
}

}  // namespace
