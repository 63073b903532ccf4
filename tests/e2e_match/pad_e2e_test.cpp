// A match played with the runner's virtual game pad: the pad's d-pad, stick,
// A and Start do exactly what the keys they stand for do.
#include <gtest/gtest.h>

#include <string>

#include "tests/e2e_match/match_run.h"

namespace {

const int SpaceFrame = TitleWaitingFrame + 4;
const int FirstPlayFrame = SpaceFrame + 61 + 63;
const int Serve = FirstPlayFrame + 7;
const int Pause = Serve + 100;

std::string At(int frame, const std::string& action) { return std::to_string(frame) + " " + action; }

TEST(PadE2E, DpadStickAAndStartPlayAsTheirKeys) {
    if (!MediaPresent()) GTEST_SKIP() << "no generated media";
    // The same match twice: once from the keyboard, once from the pad.
    MatchRun keys;
    keys.Script({At(SpaceFrame, "tap SPACE"), At(Serve, "tap A"),
                 At(Serve + 20, "down RIGHT"), At(Serve + 30, "up RIGHT"),
                 At(Serve + 40, "down LEFT"), At(Serve + 50, "up LEFT"),
                 At(Serve + 70, "down LSHIFT"), At(Serve + 70, "down RIGHT"),
                 At(Serve + 80, "up RIGHT"), At(Serve + 80, "up LSHIFT"),
                 At(Pause, "tap SPACE")});
    MatchRun pad;
    pad.Script({At(SpaceFrame, "pad tap start"), At(Serve, "pad tap a"),
                At(Serve + 20, "pad down dpright"), At(Serve + 30, "pad up dpright"),
                At(Serve + 40, "pad axis leftx -32768"), At(Serve + 50, "pad axis leftx 0"),
                // Inside the dead zone: nothing moves.
                At(Serve + 55, "pad axis leftx -8000"), At(Serve + 60, "pad axis leftx 9000"),
                At(Serve + 65, "pad axis leftx 0"),
                At(Serve + 70, "pad down leftshoulder"), At(Serve + 70, "pad axis leftx 32767"),
                At(Serve + 80, "pad axis leftx 0"), At(Serve + 80, "pad up leftshoulder"),
                At(Pause, "pad tap start")});
    const int frames = Pause + 20;
    ASSERT_EQ(keys.Run(frames), 0) << keys.Output();
    ASSERT_EQ(pad.Run(frames), 0) << pad.Output();
    ASSERT_EQ(pad.trace.size(), keys.trace.size());

    // The pad's run is in the match, served, moved and paused...
    EXPECT_EQ(pad.At(Serve - 1).Int("ball_state"), -1);
    EXPECT_EQ(pad.At(Serve).Int("ball_state"), 0);
    EXPECT_GT(pad.At(Serve + 29).Number("p0_x"), pad.At(Serve + 19).Number("p0_x")) << "d-pad right";
    EXPECT_LT(pad.At(Serve + 49).Number("p0_x"), pad.At(Serve + 39).Number("p0_x")) << "stick left";
    EXPECT_EQ(pad.At(Serve + 64).Number("p0_x"), pad.At(Serve + 54).Number("p0_x")) << "dead zone";
    EXPECT_GT(pad.At(Serve + 79).Number("p0_x"), pad.At(Serve + 69).Number("p0_x")) << "stick right, slowly";
    EXPECT_EQ(pad.At(Pause - 1).Int("paused"), 0);
    EXPECT_EQ(pad.At(Pause).Int("paused"), 1);
    // ...frame for frame as the keys did it.
    for (int frame = 1; frame <= frames; ++frame) {
        ASSERT_EQ(pad.At(frame).Line(), keys.At(frame).Line()) << "frame " << frame;
    }
}

}  // namespace
