// settings.ini in the runner's working folder: the player's volumes scale the
// captured sound, the player's keys and buttons play the match, and the
// game's frames, trace and sound log stay exactly the same whatever the file
// says.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/e2e_match/match_run.h"

namespace {

// Every later frame constant is counted from this key press, so a change here moves the whole
// script with it.
const int SpaceFrame = TitleWaitingFrame + 4;
// The title test sees the match scene appear 61 frames after Space, once the 60-frame fade-out is
// done; a key scripted before this sum is reached would come too early for play.
const int FirstPlayFrame = SpaceFrame + 61 + 63;
const int Serve = FirstPlayFrame + 7;

std::string At(int frame, const std::string& action) { return std::to_string(frame) + " " + action; }

// The 16-bit samples of the runner's capture (a 44-byte header, then data).
std::vector<int16_t> Samples(const std::string& wav) {
    // A capture shorter than its header returns empty here, because the unsigned subtraction below
    // would otherwise wrap to a huge size. The division drops an odd last byte: 49 bytes give 2
    // samples.
    std::vector<int16_t> samples;
    if (wav.size() < 44) return samples;
    samples.resize((wav.size() - 44) / 2);
    std::memcpy(samples.data(), wav.data() + 44, samples.size() * 2);
    return samples;
}

// Halving every sample halves this value, which is what lets the volume test compare two captures
// by ratio. The samples 3 and -4 give sqrt(25 / 2), about 3.54. An empty capture counts as silence
// instead of dividing by zero.
double Rms(const std::vector<int16_t>& samples) {
    double sum = 0;
    for (int16_t s : samples) sum += double(s) * s;
    return samples.empty() ? 0 : std::sqrt(sum / samples.size());
}

// The capture of the logo and the title's first seconds with these volumes:
// the logo's sound is an effect, the title's tune music.
std::vector<int16_t> Capture(const std::string& sound_section, int frames) {
    MatchRun run;
    run.WriteFile("settings.ini", "[sound]\n" + sound_section);
    run.Options("--audio-out out.wav");
    // EXPECT rather than ASSERT, since ASSERT can only be used in a function returning void; after
    // a failed run the caller still gets whatever was captured.
    EXPECT_EQ(run.Run(frames), 0) << run.Output();
    return Samples(run.ReadFile("out.wav"));
}

class SettingsE2E : public ::testing::Test {
protected:
    void SetUp() override {
        // A skip in SetUp keeps the test body from running at all.
        if (!MediaPresent()) GTEST_SKIP() << "no generated media";
    }
};

TEST_F(SettingsE2E, VolumesScaleTheAmplitudeOfTheirKindOnly) {
    const int frames = TitleWaitingFrame + 60;
    const std::vector<int16_t> effects_full = Capture("music = 0\neffects = 100\n", frames);
    const std::vector<int16_t> effects_half = Capture("music = 0\neffects = 50\n", frames);
    const std::vector<int16_t> music_full = Capture("music = 100\neffects = 0\n", frames);
    const std::vector<int16_t> music_half = Capture("music = 50\neffects = 0\n", frames);
    const std::vector<int16_t> muted = Capture("mute = yes\n", frames);
    ASSERT_GT(effects_full.size(), 44100u * 2 * 7);
    ASSERT_EQ(effects_half.size(), effects_full.size());
    // These two checks stop the test before the ratios below divide by a silent or nearly silent
    // capture.
    ASSERT_GT(Rms(effects_full), 100.0) << "the logo's sound is heard";
    ASSERT_GT(Rms(music_full), 100.0) << "the title's tune is heard";
    // The tolerance accepts 0.495 to 0.505, leaving room for samples rounded to whole numbers.
    EXPECT_NEAR(Rms(effects_half) / Rms(effects_full), 0.5, 0.005) << "50 % is half the amplitude";
    EXPECT_NEAR(Rms(music_half) / Rms(music_full), 0.5, 0.005);
    EXPECT_EQ(Rms(muted), 0.0);

    // 100 % is the game's own mix, sample for sample.
    MatchRun plain;
    // No settings.ini is written for this run, so it shows the mix that the 100 % capture has to
    // match.
    plain.Options("--audio-out out.wav");
    ASSERT_EQ(plain.Run(frames), 0) << plain.Output();
    const std::vector<int16_t> both_full = Capture("music = 100\neffects = 100\n", frames);
    EXPECT_TRUE(Samples(plain.ReadFile("out.wav")) == both_full);
}

TEST_F(SettingsE2E, APlayersKeyAndButtonPlayTheMatch) {
    // D stands for the right arrow; the right arrow itself no longer moves.
    MatchRun keys;
    keys.WriteFile("settings.ini", "[controls]\nright = D\nserve_left = Q\n");
    // A is tapped before Q on purpose: once the ball is served, ball_state could no longer show
    // that A did nothing.
    keys.Script({At(SpaceFrame, "tap SPACE"), At(Serve, "tap A"), At(Serve + 10, "tap Q"),
                 At(Serve + 20, "down D"), At(Serve + 30, "up D"),
                 At(Serve + 40, "down RIGHT"), At(Serve + 50, "up RIGHT"),
                 At(Serve + 60, "down X"), At(Serve + 70, "up X")});
    ASSERT_EQ(keys.Run(Serve + 80), 0) << keys.Output();
    EXPECT_EQ(keys.At(Serve).Int("ball_state"), -1) << "A no longer serves";
    EXPECT_EQ(keys.At(Serve + 10).Int("ball_state"), 0) << "Q does";
    // The key goes down at Serve + 20 and up at Serve + 30, so this compares the last held frame
    // with the last one before the press. The checks below use the same pattern.
    EXPECT_GT(keys.At(Serve + 29).Number("p0_x"), keys.At(Serve + 19).Number("p0_x")) << "D moves right";
    EXPECT_EQ(keys.At(Serve + 49).Number("p0_x"), keys.At(Serve + 39).Number("p0_x")) << "the arrow does not";
    EXPECT_GT(keys.At(Serve + 69).Number("p0_x"), keys.At(Serve + 59).Number("p0_x")) << "X still does";

    // The pad's serve on X instead of A.
    MatchRun pad;
    // Only the serve is rebound; Start is not named in the file and must still open the match.
    pad.WriteFile("settings.ini", "[controls]\npad_serve_left = x\n");
    pad.Script({At(SpaceFrame, "pad tap start"), At(Serve, "pad tap a"), At(Serve + 10, "pad tap x")});
    ASSERT_EQ(pad.Run(Serve + 20), 0) << pad.Output();
    EXPECT_EQ(pad.At(Serve).Int("ball_state"), -1) << "the pad's A no longer serves";
    EXPECT_EQ(pad.At(Serve + 10).Int("ball_state"), 0) << "its X does";
}

TEST_F(SettingsE2E, FramesTraceAndSoundLogAreTheSameWithAndWithoutTheFile) {
    const std::vector<std::string> script = {At(SpaceFrame, "tap SPACE"), At(Serve, "tap A"),
                                             At(Serve + 20, "down RIGHT"), At(Serve + 40, "up RIGHT")};
    // These frames must lie within the run's length and agree with the zero-padded names in the
    // loop below.
    const std::string dumps = "1,300,490,555,625,680";
    MatchRun without;
    without.Script(script);
    ASSERT_EQ(without.Run(Serve + 60, dumps), 0) << without.Output();
    EXPECT_FALSE(std::filesystem::exists(without.Dir() / "settings.ini")) << "the runner writes none";

    MatchRun with;
    // The controls section names the same key the script presses, so it is read without changing
    // the play, while volumes, display and language all differ from the run without a file.
    with.WriteFile("settings.ini",
                   "[sound]\nmusic = 30\neffects = 70\n[display]\nmode = fullscreen\nscaling = whole\n"
                   "[language]\nui = ja\n[controls]\nright = RIGHT\n");
    with.Script(script);
    ASSERT_EQ(with.Run(Serve + 60, dumps), 0) << with.Output();

    EXPECT_EQ(with.ReadFile("trace.txt"), without.ReadFile("trace.txt"));
    EXPECT_EQ(with.ReadFile("sounds.txt"), without.ReadFile("sounds.txt"));
    for (const char* frame : {"000001", "000300", "000490", "000555", "000625", "000680"}) {
        const std::string name = std::string("frames/frame-") + frame + ".png";
        const std::string expected = without.ReadFile(name);
        // Without this check two empty reads would compare equal and the test would pass with no
        // picture at all.
        ASSERT_FALSE(expected.empty()) << name;
        EXPECT_EQ(with.ReadFile(name), expected) << name;
    }
}

}  // namespace
