// The title's entries when the window is closed while they are open (the
// number entries keep the old values inside their ranges, the console
// changes nothing), and the text of the menu frame.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <ostream>
#include <string>
#include <vector>

#include "shell/shell.h"
#include "shell/title_phase.h"
#include "platform/kit_draw.h"
#include "platform/kit_headless.h"
#include "platform/kit_input.h"
#include "platform/kit_text.h"
#include "platform/kit_window.h"

namespace {

// Runs single calls of StepTitle on the headless kit and checks what they leave behind. The
// fixture resets the globals that the title works on (shell, SaveData, ModeFlags, KeyHold) before
// each test, and a test changes only what its case needs. The entry tests press a key with a quit
// pending, then look at those globals and at the sound log. The menu tests compare the pixels of
// one step with text drawn directly through the kit.
class TitleEntry : public ::testing::Test {
protected:
    void SetUp() override
    {
        sound_log_ = std::tmpfile();
        ASSERT_NE(sound_log_, nullptr);
        KitHeadlessOptions options;
        options.sound_log = sound_log_;
        KitUseHeadless(options);
        ASSERT_EQ(KitStart(), 0);
        shell = ShellState{};
        shell.scene = Title;
        shell.sub_state = TitlePhase::Waiting;
        shell.fade_level = 255.0f;
        ModeFlags = ModeFlagSet{};
        std::memset(KeyHold, 0, sizeof KeyHold);
        // As loaded from a fresh save file.
        SaveData = SaveRecord{};
        // SaveRecord{} leaves both at 0, outside the 1 to 99 that loading guarantees, and the
        // score table is indexed by these values minus one.
        SaveData.speed = 4;
        SaveData.cpu_level = 3;
    }
    void TearDown() override
    {
        std::memset(KeyHold, 0, sizeof KeyHold);
        KitStop();
        // Closed only after KitStop, since the kit was given this handle. It may be null here:
        // TearDown also runs when an assertion in SetUp failed.
        if (sound_log_) std::fclose(sound_log_);
    }
    // The frame's key went down, and the window closes while the step runs.
    void StepWithKeyAndClose(int key)
    {
        // The quit is requested before the step because the entry opens and ends inside this one
        // StepTitle call; the tests expect sub_state to be Waiting again as soon as it returns.
        KeyHold[key] = 1;
        KitHeadlessRequestQuit();
        StepTitle();
        KeyHold[key] = 0;
    }
    std::string SoundLog()
    {
        // A stream that was written to must be flushed or repositioned before it is read. The loop
        // keeps each character as an int so that a 0xFF byte is not taken for EOF.
        std::fflush(sound_log_);
        std::rewind(sound_log_);
        std::string text;
        for (int c; (c = std::fgetc(sound_log_)) != EOF;) text += static_cast<char>(c);
        return text;
    }
    FILE* sound_log_ = nullptr;
};

struct ClosedEntryCase {
    const char* name;
    int key;
    int speed, cpu_level;
    int speed_after, cpu_after;
};

// GoogleTest finds this by argument type and prints the case name in failures instead of the raw
// bytes of the struct.
void PrintTo(const ClosedEntryCase& c, std::ostream* out) { *out << c.name; }

class ClosedNumberEntry : public TitleEntry, public ::testing::WithParamInterface<ClosedEntryCase> {};

TEST_P(ClosedNumberEntry, KeepsTheValueFromBefore)
{
    const ClosedEntryCase& c = GetParam();
    SaveData.speed = c.speed;
    SaveData.cpu_level = c.cpu_level;
    StepWithKeyAndClose(c.key);
    EXPECT_EQ(SaveData.speed, c.speed_after);
    EXPECT_EQ(SaveData.cpu_level, c.cpu_after);
    EXPECT_EQ(shell.sub_state, TitlePhase::Waiting);
}

INSTANTIATE_TEST_SUITE_P(
    TitleEntry, ClosedNumberEntry,
    ::testing::Values(ClosedEntryCase{"Speed", KitKeyF1, 30, 20, 30, 20},
                      ClosedEntryCase{"SpeedAtLowestBound", KitKeyF1, 1, 1, 1, 1},
                      // A loaded file may hold a CPU level above the speed;
                      // the speed editor pulls it down even when nothing was entered.
                      ClosedEntryCase{"SpeedBelowLoadedCpuLevel", KitKeyF1, 5, 9, 5, 5},
                      ClosedEntryCase{"CpuLevel", KitKeyF2, 7, 3, 7, 3},
                      ClosedEntryCase{"CpuLevelAtTop", KitKeyF2, 99, 99, 99, 99}),
    [](const ::testing::TestParamInfo<ClosedEntryCase>& info) { return std::string(info.param.name); });

TEST_F(TitleEntry, ClosedConsoleChangesNothingAndAnswersWithTheErrorSound)
{
    // Set beforehand so that a console which cleared the flag would be noticed.
    ModeFlags.random = 1;
    StepWithKeyAndClose(KitKeyF4);
    EXPECT_STREQ(shell.option_command, "");
    EXPECT_EQ(shell.sub_state, TitlePhase::Waiting);
    EXPECT_EQ(ModeFlags.random, 1);
    const std::string log = SoundLog();
    // The second search starts at this position, so an error sound played before the entry opened
    // would not count.
    const size_t opened = log.find("media\\se\\cursor6.wav");
    ASSERT_NE(opened, std::string::npos) << log;
    EXPECT_NE(log.find("media\\se\\error1.wav", opened), std::string::npos) << log;
    EXPECT_EQ(log.find("decide"), std::string::npos) << log;
}

struct HeaderCase {
    const char* name;
    int speed, cpu_level, battle, best;
    const char* cpu_line;
    const char* score_line;
};

void PrintTo(const HeaderCase& c, std::ostream* out) { *out << c.name; }

class MenuText : public TitleEntry, public ::testing::WithParamInterface<HeaderCase> {};

// Returns a copy, so the first frame survives the drawing of the second.
std::vector<uint16_t> BackBuffer()
{
    const uint16_t* pixels = KitBackBufferPixels();
    return std::vector<uint16_t>(pixels, pixels + KitScreenWidth * KitScreenHeight);
}

// With no pictures loaded the menu frame is its text alone; it must equal
// the same lines drawn at their places by hand.
TEST_P(MenuText, MatchesTheLinesDrawnByHand)
{
    const HeaderCase& c = GetParam();
    SaveData.speed = c.speed;
    SaveData.cpu_level = c.cpu_level;
    // Both indexes are one less than the values: speed 12 and level 9 use hi_score[11][8], and the
    // decoy goes to hi_score[8][11]. At 99 and 99 the two are the same cell, so a decoy would
    // overwrite the score under test.
    SaveData.hi_score[c.speed - 1][c.cpu_level - 1] = c.best;
    // The transposed entry must not be the one shown.
    if (c.speed != c.cpu_level) SaveData.hi_score[c.cpu_level - 1][c.speed - 1] = 55555555;
    ModeFlags.battle = c.battle;
    images = ShellImages{-1, -1, -1, {-1, -1, -1, -1, -1, -1, -1, -1, -1, -1}, -1, -1, {-1, -1}, {-1, -1},
                         -1, -1, -1, -1, -1};

    KitSetBlendMode(KitBlendAlpha, 255);
    KitClearScreen();
    StepTitle();
    const std::vector<uint16_t> drawn = BackBuffer();

    // Without this clear, stray pixels from the step would stay in the expected frame too and go
    // unnoticed.
    KitClearScreen();
    const unsigned white = KitColor(255, 255, 255);
    char speed_line[16];
    std::snprintf(speed_line, sizeof speed_line, "SPEED:%d", c.speed);
    KitDrawText(0, 0, white, "VER:0.4.0.4 Pre-Alpha");
    KitDrawText(0, 16, white, speed_line);
    KitDrawText(0, 32, white, c.cpu_line);
    KitDrawText(640 - 8 * 17, 0, white, c.score_line);
    KitDrawText(640 - 8 * 23, 316, white, "(C)2026 Tessel dev team");
    KitDrawText(320 - 8 * 15 / 2, 465, white, "PRESS SPACE KEY");
    const std::vector<uint16_t> expected = BackBuffer();

    // Counts mismatches rather than comparing the vectors, which keeps a failure short. The first
    // index is turned back into x and y by the remainder and quotient of the screen width.
    int differing = 0, first = -1;
    for (size_t i = 0; i < drawn.size(); ++i) {
        if (drawn[i] == expected[i]) continue;
        if (first < 0) first = static_cast<int>(i);
        ++differing;
    }
    EXPECT_EQ(differing, 0) << "first at x " << first % KitScreenWidth << ", y " << first / KitScreenWidth;
}

INSTANTIATE_TEST_SUITE_P(
    TitleEntry, MenuText,
    ::testing::Values(HeaderCase{"Fresh", 4, 3, 0, 0, "CPULEVEL:3", "HI-SCORE:00000000"},
                      HeaderCase{"LeadingZeros", 12, 9, 0, 1234, "CPULEVEL:9", "HI-SCORE:00001234"},
                      HeaderCase{"BattleShowsTheStoredScore", 12, 9, 1, 1234, "BATTLE MODE", "HI-SCORE:00001234"},
                      HeaderCase{"TopCorner", 99, 99, 0, 99999999, "CPULEVEL:99", "HI-SCORE:99999999"},
                      HeaderCase{"CpuLevelAboveSpeedFromTheFile", 2, 40, 0, 70, "CPULEVEL:40", "HI-SCORE:00000070"}),
    [](const ::testing::TestParamInfo<HeaderCase>& info) { return std::string(info.param.name); });

}  // namespace
