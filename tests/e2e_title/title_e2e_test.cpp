// The logo, title, option console, staff-roll and save-error scenes run
// through the headless runner: trace, sound log, dumped frames, save file.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "headless_run.h"
#include "platform/kit_draw.h"
#include "platform/kit_headless.h"
#include "platform/kit_language.h"
#include "platform/kit_text.h"
#include "platform/kit_window.h"

namespace {

// Frame bodies of a plain start: the logo takes frames 1..301, the title's
// loading frame is 302, its two 91-frame fades follow.
constexpr int kTitleLoading = 302;
constexpr int kSubtitleStart = kTitleLoading + 1 + 91;   // 394
constexpr int kFirstWaiting = kSubtitleStart + 91;       // 485

const char kTitleMusic[] = "media\\bgm\\tam-x04_loop.ogg";

class TitleScenes : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!MediaAvailable()) GTEST_SKIP() << "no generated media folder";
    }
    // Runs and insists on a clean exit, showing the runner's words otherwise.
    void RunFrames(int frames, const std::string& dump_at = "")
    {
        ASSERT_EQ(run.Run(frames, dump_at), 0) << run.Output();
        ASSERT_EQ(static_cast<int>(run.trace.size()), frames) << run.Output();
    }
    std::vector<std::string> PlayedFiles(int frame) const
    {
        std::vector<std::string> paths;
        for (const SoundOp& op : run.SoundsAt(frame, "play_file")) paths.push_back(op.subject);
        return paths;
    }
    HeadlessRun run;
};

// Both scenes fade by float steps; the trace prints the level to the last
// bit, so it must equal the same float sums exactly.
void ExpectFade(const HeadlessRun& run, int frame, float expected)
{
    EXPECT_EQ(run.At(frame).Float("fade"), expected) << "frame " << frame;
}

int CountLoadsOf(const HeadlessRun& run, const std::string& path)
{
    int count = 0;
    for (const SoundOp& op : run.SoundsOf("load")) count += op.subject.find(path) != std::string::npos;
    return count;
}

bool AllBlack(const Frame& frame)
{
    for (uint8_t channel : frame.rgb)
        if (channel != 0) return false;
    return true;
}

// The brightest pixel of a region, as the sum of its channels.
int Brightest(const Frame& frame, int x0, int y0, int x1, int y1, int* at_x, int* at_y)
{
    int best = -1;
    for (int y = y0; y < y1; ++y) {
        for (int x = x0; x < x1; ++x) {
            const uint8_t* p = frame.At(x, y);
            const int sum = p[0] + p[1] + p[2];
            if (sum > best) {
                best = sum;
                *at_x = x;
                *at_y = y;
            }
        }
    }
    return best;
}

int Sum(const Frame& frame, int x, int y)
{
    const uint8_t* p = frame.At(x, y);
    return p[0] + p[1] + p[2];
}

// Rightmost column holding a pixel of the hue in the band, -1 when none.
int RightEdge(const Frame& frame, Hue hue, int y0, int y1)
{
    for (int x = frame.width - 1; x >= 0; --x)
        if (CountHue(frame, hue, x, y0, x + 1, y1) > 0) return x;
    return -1;
}

int LeftEdge(const Frame& frame, Hue hue, int x0, int y0, int y1)
{
    for (int x = x0; x < frame.width; ++x)
        if (CountHue(frame, hue, x, y0, x + 1, y1) > 0) return x;
    return -1;
}

TEST_F(TitleScenes, LogoAndTitleFadeInFrameByFrame)
{
    RunFrames(kFirstWaiting + 2, "1,121,241,302,440,485");

    EXPECT_EQ(PlayedFiles(1), std::vector<std::string>{"media\\se\\warp1.wav"});

    // Logo: 240 frames up by 1.0625, 60 down by 4.25, then the title.
    float level = 0.0f;
    for (int frame = 1; frame <= 300; ++frame) {
        if (frame >= 2 && frame <= 241) level += 1.0625f;
        if (frame >= 242) level -= 4.25f;
        SCOPED_TRACE("logo frame " + std::to_string(frame));
        EXPECT_EQ(run.At(frame).Int("scene"), 0);
        EXPECT_EQ(run.At(frame).Int("sub"), frame < 241 ? 1 : 2);
        ExpectFade(run, frame, level);
    }
    EXPECT_EQ(run.At(241).Float("fade"), 255.0f);
    EXPECT_EQ(run.At(301).Int("scene"), 1);
    EXPECT_EQ(run.At(301).Int("sub"), 0);
    EXPECT_EQ(run.At(301).Float("fade"), 0.0f);

    // Title loading frame: music loaded and looped, nothing faded yet.
    EXPECT_EQ(run.At(kTitleLoading).Int("sub"), 1);
    EXPECT_EQ(run.At(kTitleLoading).Float("fade"), 0.0f);
    ASSERT_EQ(run.SoundsAt(kTitleLoading, "load").size(), 1u);
    EXPECT_NE(run.SoundsAt(kTitleLoading, "load")[0].subject.find(kTitleMusic), std::string::npos);
    EXPECT_EQ(run.SoundsAt(kTitleLoading, "loop").size(), 1u);
    EXPECT_EQ(CountLoadsOf(run, kTitleMusic), 1) << "loaded by the title alone";
    EXPECT_EQ(run.SoundsOf("load").size(), 6u) << "five preloaded sounds and the music";

    // Title then subtitle: 2.833333 per frame as a float, 91 frames each.
    for (int first : {kTitleLoading + 1, kSubtitleStart}) {
        level = 0.0f;
        for (int frame = first; frame < first + 90; ++frame) {
            level += 2.833333f;
            SCOPED_TRACE("fade-in frame " + std::to_string(frame));
            EXPECT_EQ(run.At(frame).Int("sub"), first == kSubtitleStart ? 2 : 1);
            ExpectFade(run, frame, level);
        }
        EXPECT_NEAR(level, 254.9998f, 1e-3f) << "90 steps stay short of 255";
    }
    EXPECT_EQ(run.At(kSubtitleStart - 1).Int("sub"), 2);
    EXPECT_EQ(run.At(kSubtitleStart - 1).Float("fade"), 0.0f);
    EXPECT_EQ(run.At(kFirstWaiting - 1).Int("sub"), 3);
    EXPECT_EQ(run.At(kFirstWaiting - 1).Float("fade"), 255.0f);
    EXPECT_EQ(run.At(kFirstWaiting).Int("sub"), 3);

    // Pictures: black start, the logo at half and at full strength.
    EXPECT_TRUE(AllBlack(run.LoadFrame(1)));
    const Frame full = run.LoadFrame(241), half = run.LoadFrame(121);
    int x = 0, y = 0;
    const int peak = Brightest(full, 0, 213, 640, 480, &x, &y);
    ASSERT_GT(peak, 300) << "the logo shows at full strength";
    // Frame 121 draws at level 127 of 255.
    EXPECT_NEAR(Sum(half, x, y), peak * 127 / 255, 30);
    EXPECT_EQ(Brightest(full, 0, 0, 640, 213, &x, &y), 0) << "nothing above the logo";

    const Frame loading = run.LoadFrame(kTitleLoading);
    EXPECT_GT(CountHue(loading, Hue::Cyan, 528, 464, 640, 480), 20);
    EXPECT_EQ(CountHue(loading, Hue::Cyan, 0, 0, 640, 464) + CountHue(loading, Hue::Cyan, 0, 464, 528, 480), 0);
    EXPECT_EQ(RightEdge(loading, Hue::Cyan, 464, 480) / 8, 79) << "right-aligned";

    const Frame menu = run.LoadFrame(kFirstWaiting);
    // Header: version, speed, CPU level, hi-score at the right of line 0.
    for (int line_y : {0, 16, 32}) EXPECT_GT(CountHue(menu, Hue::White, 0, line_y, 200, line_y + 16), 10);
    EXPECT_EQ(LeftEdge(menu, Hue::White, 320, 0, 16) / 8, (640 - 17 * 8) / 8) << "HI-SCORE:00000000";
    // Credit line right-aligned at y 316, the prompt centred at y 465.
    EXPECT_EQ(RightEdge(menu, Hue::White, 316, 332) / 8, 79);
    EXPECT_GE(LeftEdge(menu, Hue::White, 0, 316, 332), 640 - 23 * 8);
    EXPECT_GE(LeftEdge(menu, Hue::White, 0, 465, 480), 320 - 60);
    EXPECT_LT(RightEdge(menu, Hue::White, 465, 480), 320 + 60);
    EXPECT_EQ(CountHue(menu, Hue::Red, 0, 0, 640, 480), 0) << "no mode is on";
}

TEST_F(TitleScenes, SpaceFadesPictureAndMusicOutIntoTheMatch)
{
    const int space = kFirstWaiting + 5;
    run.Script({std::to_string(space) + " tap SPACE"});
    RunFrames(space + 63, std::to_string(space + 30));

    EXPECT_EQ(PlayedFiles(space), std::vector<std::string>{"media\\se\\decide4.wav"});
    EXPECT_EQ(run.At(space).Int("sub"), 4);
    float level = 255.0f;
    for (int frame = space + 1; frame <= space + 60; ++frame) {
        level -= 4.25f;
        SCOPED_TRACE("fade-out frame " + std::to_string(frame));
        ExpectFade(run, frame, level);
        const std::vector<SoundOp> volume = run.SoundsAt(frame, "volume");
        ASSERT_EQ(volume.size(), 1u);
        EXPECT_EQ(std::stoi(volume[0].value), static_cast<int>(level));
        EXPECT_EQ(run.At(frame).Int("scene"), 1);
    }
    EXPECT_EQ(run.At(space + 60).Float("fade"), 0.0f);
    EXPECT_EQ(run.SoundsAt(space + 60, "stop").size(), 1u);
    EXPECT_EQ(run.At(space + 60).Int("sub"), 5);
    // Leaving: the music handle goes back and the match starts afresh.
    EXPECT_EQ(run.SoundsAt(space + 61, "release").size(), 1u);
    EXPECT_EQ(run.At(space + 61).Int("scene"), 2);
    EXPECT_EQ(run.At(space + 61).Int("sub"), 0);

    // Half-way the picture is dimmed, not gone.
    const Frame dim = run.LoadFrame(space + 30);
    EXPECT_EQ(CountHue(dim, Hue::White, 0, 316, 640, 332), 0);
    int x = 0, y = 0;
    EXPECT_GT(Brightest(dim, 0, 164, 640, 480, &x, &y), 60);
}

struct ConsoleStep {
    const char* typed;      // keystrokes after F4
    const char* flags;      // ModeFlags afterwards, in their order
    const char* answer;     // the sound that answers the command
};

TEST_F(TitleScenes, ConsoleCommandsToggleModesInTheirGroups)
{
    const ConsoleStep steps[] = {
        {"RANDOM\\n", "0010000", "media\\se\\decide10.wav"},
        {"S-RANDOM\\n", "0001000", "media\\se\\decide10.wav"},
        {"RANDOM\\n", "0010000", "media\\se\\decide10.wav"},
        {"BATTLE\\n", "1010000", "media\\se\\decide10.wav"},
        {"BATTLE\\n", "0010000", "media\\se\\cancel4.wav"},
        {"FULLCOMBO\\n", "0110000", "media\\se\\decide10.wav"},
        {"CHAOS\\n", "0110100", "media\\se\\decide10.wav"},
        {"SPEED\\n", "0110001", "media\\se\\decide10.wav"},
        {"GRAVITY\\n", "0110010", "media\\se\\decide10.wav"},
        {"CHAOS\\n", "0110100", "media\\se\\decide10.wav"},
        {"CHAOS\\n", "0110000", "media\\se\\cancel4.wav"},
        {"battle\\n", "0110000", "media\\se\\error1.wav"},
        {"\\n", "0110000", "media\\se\\error1.wav"},
        {"STAFF \\n", "0110000", "media\\se\\error1.wav"},
        {"STAFFROLL\\n", "0110000", "media\\se\\error1.wav"},
        {"SPEED\\e", "0110000", "media\\se\\cancel4.wav"},
        {"FULLCOMBO\\n", "0010000", "media\\se\\cancel4.wav"},
        {"SPEED\\n", "0010001", "media\\se\\decide10.wav"},
    };
    const int count = static_cast<int>(std::size(steps));
    auto frame_of = [](int step) { return kFirstWaiting + 5 + 10 * step; };
    std::vector<std::string> script;
    for (int i = 0; i < count; ++i) {
        script.push_back(std::to_string(frame_of(i)) + " tap F4");
        script.push_back(std::to_string(frame_of(i)) + " type " + steps[i].typed);
    }
    const int clear = frame_of(count), clear_again = clear + 10;
    script.push_back(std::to_string(clear) + " tap F5");
    script.push_back(std::to_string(clear_again) + " tap F5");
    run.Script(script);
    const int s_random = frame_of(1);
    RunFrames(clear_again + 2, std::to_string(s_random) + "," + std::to_string(s_random + 5) + "," +
                                   std::to_string(clear) + "," + std::to_string(clear + 1));

    for (int i = 0; i < count; ++i) {
        SCOPED_TRACE(std::string("command ") + steps[i].typed);
        const std::vector<std::string> expected = {"media\\se\\cursor6.wav", steps[i].answer};
        EXPECT_EQ(PlayedFiles(frame_of(i)), expected);
        EXPECT_EQ(run.At(frame_of(i)).Text("flags"), steps[i].flags);
        EXPECT_EQ(run.At(frame_of(i)).Int("sub"), 3);
        EXPECT_EQ(run.At(frame_of(i) + 5).Text("flags"), steps[i].flags);
    }

    // After RANDOM then S-RANDOM only "S-RANDOM MODE" is listed, from the
    // frame of the command on: 13 characters in red at y 48, nothing at y 64.
    for (int frame : {s_random, s_random + 5}) {
        const Frame list = run.LoadFrame(frame);
        SCOPED_TRACE("frame " + std::to_string(frame));
        EXPECT_GT(CountHue(list, Hue::Red, 0, 48, 640, 64), 20);
        EXPECT_EQ(RightEdge(list, Hue::Red, 48, 64) / 8, 12) << "S-RANDOM MODE, not RANDOM MODE";
        EXPECT_EQ(CountHue(list, Hue::Red, 0, 64, 640, 480) + CountHue(list, Hue::Red, 0, 0, 640, 48), 0);
    }

    // F5 clears both flags with one sound; the list drawn before the test
    // still shows them on that frame. A second F5 has nothing to clear.
    EXPECT_EQ(PlayedFiles(clear), std::vector<std::string>{"media\\se\\cancel4.wav"});
    EXPECT_EQ(run.At(clear).Text("flags"), "0000000");
    EXPECT_GT(CountHue(run.LoadFrame(clear), Hue::Red, 0, 64, 640, 80), 20) << "two lines still listed";
    EXPECT_EQ(CountHue(run.LoadFrame(clear + 1), Hue::Red, 0, 0, 640, 480), 0);
    EXPECT_TRUE(run.SoundsAt(clear_again, "").empty());
}

TEST_F(TitleScenes, F2InBattleModeShowsTheOrdinaryHeader)
{
    SaveRecord save = DefaultSave();
    save.speed = 12;
    save.cpu_level = 9;
    save.hi_score[11][8] = 1234;
    run.WriteSave(save);
    const int battle = kFirstWaiting + 5, f2 = battle + 10;
    // Were an entry opened, the typed 1 would become the CPU level.
    run.Script({std::to_string(battle) + " tap F4", std::to_string(battle) + " type BATTLE\\n",
                std::to_string(f2) + " tap F2", std::to_string(f2) + " type 1\\n"});
    RunFrames(f2 + 3, std::to_string(f2));

    EXPECT_EQ(run.At(f2).Int("cpu"), 9);
    EXPECT_EQ(run.At(f2).Text("flags"), "1000000");
    const Frame header = run.LoadFrame(f2);
    EXPECT_EQ(LeftEdge(header, Hue::White, 320, 0, 16) / 8, (640 - 17 * 8) / 8) << "HI-SCORE:00001234";
    // "BATTLE MODE" is 11 characters where "CPULEVEL:9" would be 10.
    EXPECT_EQ(RightEdge(header, Hue::White, 32, 48) / 8, 10);
    SaveRecord saved{};
    ASSERT_TRUE(run.ReadSave(saved));
    EXPECT_EQ(saved.cpu_level, 9);
    EXPECT_EQ(saved.hi_score[11][8], 1234);
}

struct NumberEntryCase {
    const char* name;
    int speed, cpu_level;
    const char* key;       // F1 or F2
    const char* typed;
    int speed_after, cpu_after;
};

void PrintTo(const NumberEntryCase& c, std::ostream* out) { *out << c.name; }

class NumberEntry : public TitleScenes, public ::testing::WithParamInterface<NumberEntryCase> {};

TEST_P(NumberEntry, StoresOnlyInRangeValuesAndRestoresOnCancel)
{
    const NumberEntryCase& c = GetParam();
    SaveRecord save = DefaultSave();
    save.speed = c.speed;
    save.cpu_level = c.cpu_level;
    run.WriteSave(save);
    const int key = kFirstWaiting + 5;
    run.Script({std::to_string(key) + " tap " + c.key, std::to_string(key) + " type " + c.typed});
    RunFrames(key + 3, std::to_string(key) + "," + std::to_string(key + 1));

    EXPECT_EQ(run.At(key).Int("speed"), c.speed_after);
    EXPECT_EQ(run.At(key).Int("cpu"), c.cpu_after);
    SaveRecord saved{};
    ASSERT_TRUE(run.ReadSave(saved));
    EXPECT_EQ(saved.speed, c.speed_after);
    EXPECT_EQ(saved.cpu_level, c.cpu_after);
    // No hi-score on the entry's frame; back on the next.
    EXPECT_EQ(CountHue(run.LoadFrame(key), Hue::White, 320, 0, 640, 16), 0);
    EXPECT_GT(CountHue(run.LoadFrame(key + 1), Hue::White, 320, 0, 640, 16), 20);
    EXPECT_TRUE(PlayedFiles(key).empty()) << "the entries make no sound";
}

INSTANTIATE_TEST_SUITE_P(
    TitleScenes, NumberEntry,
    ::testing::Values(NumberEntryCase{"SpeedBelowCpuLevelPullsItDown", 30, 20, "F1", "5\\n", 5, 5},
                      NumberEntryCase{"SpeedAboveCpuLevelKeepsIt", 30, 20, "F1", "45\\n", 45, 20},
                      NumberEntryCase{"SpeedOutOfRangeAskedAgain", 30, 20, "F1", "0\\n-3\\n12\\n", 12, 12},
                      NumberEntryCase{"SpeedCancelled", 30, 20, "F1", "5\\e", 30, 20},
                      NumberEntryCase{"CpuLevelAboveSpeedAskedAgain", 7, 3, "F2", "8\\n9\\n7\\n", 7, 7},
                      NumberEntryCase{"CpuLevelZeroAskedAgain", 7, 3, "F2", "0\\n1\\n", 7, 1},
                      NumberEntryCase{"CpuLevelCancelled", 7, 3, "F2", "6\\e", 7, 3}),
    [](const ::testing::TestParamInfo<NumberEntryCase>& info) { return std::string(info.param.name); });

TEST_F(TitleScenes, StaffRollLeadsBackToLogoAndANewTitleMusic)
{
    const int staff = kFirstWaiting + 5;
    const int movie = staff + 61;              // after 60 frames of fade-out
    const int loading = movie + 1 + 301;       // the logo runs again
    const int space = loading + 1 + 182 + 2;   // into the next menu
    run.Script({std::to_string(staff) + " tap F4", std::to_string(staff) + " type STAFF\\n",
                std::to_string(movie) + " type x", std::to_string(space) + " tap SPACE"});
    RunFrames(space + 62, std::to_string(staff));

    EXPECT_EQ(PlayedFiles(staff), (std::vector<std::string>{"media\\se\\cursor6.wav", "media\\se\\decide4.wav"}));
    // "STAFF" ends the frame at once: the console's line and nothing after it.
    const Frame console = run.LoadFrame(staff);
    EXPECT_GT(CountHue(console, Hue::White, 0, 0, 640, 16), 20);
    EXPECT_EQ(CountHue(console, Hue::White, 0, 16, 640, 480), 0) << "no header, credit line or prompt";
    EXPECT_EQ(CountHue(console, Hue::Red, 0, 0, 640, 480), 0);
    EXPECT_EQ(run.At(staff).Int("sub"), 4);
    EXPECT_EQ(run.At(movie - 1).Int("scene"), 100);
    EXPECT_EQ(run.At(movie - 1).Float("fade"), 0.0f);
    EXPECT_EQ(run.SoundsAt(movie - 1, "stop").size(), 1u);
    EXPECT_TRUE(run.SoundsAt(movie - 1, "release").empty());
    // The movie is skipped by the key; the logo follows with its sound.
    EXPECT_EQ(run.At(movie).Int("scene"), 0);
    EXPECT_EQ(run.At(movie).Int("sub"), 0);
    EXPECT_EQ(PlayedFiles(movie + 1), std::vector<std::string>{"media\\se\\warp1.wav"});
    EXPECT_EQ(run.At(loading - 1).Int("scene"), 1);

    // The next loading frame gives back the old music before loading anew.
    const std::vector<SoundOp> at_loading = run.SoundsAt(loading, "");
    ASSERT_GE(at_loading.size(), 3u);
    EXPECT_EQ(at_loading[0].op, "release");
    EXPECT_EQ(at_loading[1].op, "load");
    EXPECT_NE(at_loading[1].subject.find(kTitleMusic), std::string::npos);
    EXPECT_EQ(at_loading[2].op, "loop");

    // The command was forgotten: Space now leads to the match.
    EXPECT_EQ(run.At(space).Int("sub"), 4);
    EXPECT_EQ(run.At(space + 61).Int("scene"), 2);
    EXPECT_EQ(run.SoundsOf("release").size(), 2u);
}

TEST_F(TitleScenes, FlaggedSaveShowsOnlyTheWarning)
{
    SaveRecord save = DefaultSave();
    save.error_flag = 7;
    run.WriteSave(save);
    // No key leads anywhere from here.
    run.Script({"3 tap SPACE", "5 tap F4", "5 type STAFF\\n", "8 tap F1", "8 type 9\\n", "10 tap RETURN"});
    RunFrames(30, "1,2,30");

    for (const TraceLine& line : run.trace) EXPECT_EQ(line.Int("scene"), -1);
    // The error sound alone; past the five preloaded sounds nothing loads.
    const std::vector<SoundOp> played = run.SoundsOf("play_file");
    ASSERT_EQ(played.size(), 1u);
    EXPECT_EQ(played[0].frame, 1);
    EXPECT_EQ(played[0].subject, "media\\se\\error2.wav");
    EXPECT_EQ(run.sounds.size(), 6u);
    EXPECT_EQ(run.SoundsOf("load").size(), 5u);

    EXPECT_TRUE(AllBlack(run.LoadFrame(1)));
    for (int frame : {2, 30}) {
        const Frame warning = run.LoadFrame(frame);
        SCOPED_TRACE("frame " + std::to_string(frame));
        // Widths in 8-pixel cells: one per ASCII byte, two per Shift-JIS character.
        const struct {
            int y, cells;
        } lines[] = {{0, 6}, {16, 40}, {32, 60}, {48, 48}, {80, 46}};
        for (const auto& line : lines) {
            EXPECT_GT(CountHue(warning, Hue::Red, 0, line.y, 640, line.y + 16), 20) << "y " << line.y;
            // The ink ends inside the last character, whose cell is two wide
            // for the closing full stop of the Japanese lines.
            const int right = RightEdge(warning, Hue::Red, line.y, line.y + 16);
            EXPECT_GE(right, 8 * (line.cells - 2)) << "y " << line.y;
            EXPECT_LT(right, 8 * line.cells) << "y " << line.y;
            EXPECT_LT(LeftEdge(warning, Hue::Red, 0, line.y, line.y + 16), 8) << "y " << line.y;
        }
        EXPECT_EQ(CountHue(warning, Hue::Red, 0, 64, 640, 80), 0);
        EXPECT_EQ(CountHue(warning, Hue::Red, 0, 96, 640, 480), 0);
        EXPECT_EQ(CountHue(warning, Hue::White, 0, 0, 640, 480), 0);
    }

    SaveRecord saved{};
    ASSERT_TRUE(run.ReadSave(saved));
    EXPECT_EQ(saved.error_flag, 7) << "the flag survives the exit";
}

// The warning as the kit draws `lines` (y, Shift-JIS text) in red on black,
// written and read back as the runner's dumps are.
Frame DrawnWarning(const HeadlessRun& run, const std::vector<std::pair<int, std::string>>& lines)
{
    KitClearScreen();
    KitSetBlendMode(KitBlendNone, 0);
    for (const auto& [y, text] : lines) KitDrawText(0, y, KitColor(255, 0, 0), text.c_str());
    const std::string path = (run.Dir() / "expected.png").string();
    EXPECT_EQ(KitWriteBackBufferPng(path.c_str()), 0);
    return ReadFramePng(path);
}

// Where nobody chose a language (no locale, C, C.UTF-8 even with LANGUAGE
// set) and under a Japanese one, the warning is the game's own Shift-JIS
// bytes, pixel for pixel.
TEST_F(TitleScenes, WarningStaysTheGamesOwnUnlessALanguageIsChosen)
{
    SaveRecord save = DefaultSave();
    save.error_flag = 1;
    run.WriteSave(save);
    const Frame expected = DrawnWarning(run, {
        {0, "ERROR!"},
        {16, "\x83\x5a\x81\x5b\x83\x75\x83\x66\x81\x5b\x83\x5e\x82\xf0\x89\xfc\x91\xa2\x82\xb5"
             "\x82\xbd\x89\xc2\x94\x5c\x90\xab\x82\xaa\x82\xa0\x82\xe8\x82\xdc\x82\xb7\x81\x42"},
        {32, "\x89\xfc\x91\xa2\x82\xb5\x82\xbd\x8f\xea\x8d\x87\x82\xcd" "data.dat"
             "\x82\xf0\x8d\xed\x8f\x9c\x82\xb5\x81\x41\x82\xe0\x82\xa4\x88\xea\x93\x78\x8b\x4e"
             "\x93\xae\x82\xb3\x82\xb9\x82\xc4\x82\xad\x82\xbe\x82\xb3\x82\xa2\x81\x42"},
        {48, "\x81\xa6\x82\xb1\x82\xcc\x8f\xea\x8d\x87\x81\x41\x83\x6e\x83\x43\x83\x58\x83\x52"
             "\x83\x41\x82\xc8\x82\xc7\x82\xcc\x83\x66\x81\x5b\x83\x5e\x82\xaa\x8e\xb8\x82\xed"
             "\x82\xea\x82\xdc\x82\xb7\x81\x42"},
        {80, "\x90\x53\x93\x96\x82\xbd\x82\xe8\x82\xcc\x82\xc8\x82\xa2\x95\xfb\x82\xcd\x81\x41" "K-VA"
             "\x82\xdc\x82\xc5\x82\xa8\x92\x6d\x82\xe7\x82\xb9\x82\xad\x82\xbe\x82\xb3\x82\xa2\x81\x42"},
    });
    const std::vector<std::vector<std::string>> locales = {
        {}, {"LANG=C"}, {"LANG=POSIX", "LC_MESSAGES=C"}, {"LANG=C.UTF-8", "LANGUAGE=en"}, {"LANG=ja_JP.UTF-8"},
        {"LANG=en_US.UTF-8", "LANGUAGE=ja"},
    };
    for (const std::vector<std::string>& locale : locales) {
        SCOPED_TRACE(locale.empty() ? "no locale" : locale[0] + (locale.size() > 1 ? " " + locale[1] : ""));
        run.Locale(locale);
        RunFrames(3, "2");
        const Frame shown = run.LoadFrame(2);
        EXPECT_TRUE(shown.width == expected.width && shown.rgb == expected.rgb);
    }
}

// Under an English locale: the same lines in English, the save file named
// by its full path, each line inside the screen.
TEST_F(TitleScenes, WarningInEnglishNamesTheSaveFile)
{
    SaveRecord save = DefaultSave();
    save.error_flag = 1;
    run.WriteSave(save);
    run.Locale({"LANG=en_US.UTF-8"});
    RunFrames(3, "2");
    const Frame shown = run.LoadFrame(2);

    KitSetLanguage(KitLanguageEnglish);
    const auto english = [](const char* source) { return std::string(KitText(source)); };
    std::string delete_line = english("改造した場合はdata.datを削除し、もう一度起動させてください。");
    const std::string save_file = (std::filesystem::canonical(run.Dir()) / "Data.dat").string();
    ASSERT_NE(delete_line.find("{file}"), std::string::npos);
    delete_line.replace(delete_line.find("{file}"), 6, save_file);
    const std::vector<std::pair<int, std::string>> lines = {
        {0, "ERROR!"},
        {16, english("セーブデータを改造した可能性があります。")},
        {32, delete_line},
        {48, english("※この場合、ハイスコアなどのデータが失われます。")},
        {80, english("心当たりのない方は、K-VAまでお知らせください。")},
    };
    KitSetLanguage(KitLanguageAuto);
    for (const auto& [y, text] : lines) {
        for (unsigned char c : text) ASSERT_LT(c, 0x80) << "an English line in plain ASCII: " << text;
        EXPECT_LE(KitTextWidth(text.c_str(), int(text.size())), KitScreenWidth) << text;
    }
    const Frame expected = DrawnWarning(run, lines);
    EXPECT_TRUE(shown.width == expected.width && shown.rgb == expected.rgb);
}

}  // namespace

