// Frame pacing on the headless drive's virtual clock, which only sleeping moves.
#include <vector>

#include <gtest/gtest.h>

#include "platform/headless/headless_drive.h"
#include "platform/kit_headless.h"
#include "platform/kit_time.h"
#include "shell/shell.h"

namespace {

class FramePacingTest : public ::testing::Test {
protected:
    void SetUp() override {
        KitUseHeadless(KitHeadlessOptions{});
        frame_count = 0;
        window_start = 0;
    }
    // One pass of the loop as the shell runs it: wait, then begin the frame.
    // Returns how long the wait slept.
    int Pass() {
        int before = KitNowMs();
        WaitFrame();
        int slept = static_cast<int>((static_cast<unsigned>(KitNowMs()) - static_cast<unsigned>(before)) & 0x7FFFFFFFu);
        BeginFrame();
        return slept;
    }
};

TEST_F(FramePacingTest, FirstPassNeverSleeps) {
    for (int64_t start : {0LL, 5LL, 123456LL, 0x7FFFFFFFLL}) {
        SetUp();
        kit::SetHeadlessClock(start);
        EXPECT_EQ(Pass(), 0) << "clock at " << start;
        EXPECT_EQ(frame_count, 1);
        EXPECT_EQ(window_start, static_cast<int>(start & 0x7FFFFFFF));
    }
}

TEST_F(FramePacingTest, FramesFollowTheScheduleAndTheWindowReanchors) {
    kit::SetHeadlessClock(5000);
    Pass();   // frame 1 anchors the window at 5000
    std::vector<int> starts;
    for (int k = 1; k <= 60; ++k) {
        Pass();
        starts.push_back(KitNowMs() - 5000);
    }
    // Frame k + 1 of the window starts at floor(k * 1000 / 60).
    EXPECT_EQ(starts[0], 16);
    EXPECT_EQ(starts[1], 33);
    EXPECT_EQ(starts[2], 50);
    EXPECT_EQ(starts[3], 66);
    for (int k = 1; k <= 60; ++k) EXPECT_EQ(starts[k - 1], k * 1000 / 60) << "frame " << k;
    // The 61st body re-anchored the window at 6000.
    EXPECT_EQ(window_start, 6000);
    EXPECT_EQ(frame_count, 1);
    Pass();
    EXPECT_EQ(KitNowMs(), 6016);
}

TEST_F(FramePacingTest, OverrunFramesDoNotSleepUntilTheScheduleCatchesUp) {
    kit::SetHeadlessClock(0);
    Pass();
    Pass();   // frame 2 at 16
    kit::AdvanceHeadlessClock(300);   // a blocking prompt inside frame 2's step
    std::vector<int> slept;
    for (int k = 0; k < 20; ++k) slept.push_back(Pass());
    // The passes due at 33 .. 316 start at once (the clock already reads
    // 316); the one due at 333 sleeps again.
    for (int k = 0; k < 18; ++k) EXPECT_EQ(slept[k], 0) << "pass " << k;
    EXPECT_EQ(slept[18], 17);
    EXPECT_EQ(slept[19], 17);   // 350
}

TEST_F(FramePacingTest, ScheduleHoldsAcrossTheClockWrap) {
    const int64_t wrap = 1LL << 31;
    kit::SetHeadlessClock(wrap - 20);
    Pass();                      // window anchored 20 ms before the wrap
    EXPECT_EQ(Pass(), 16);       // due at 16: still before the wrap
    EXPECT_EQ(Pass(), 17);       // due at 33: across it
    EXPECT_EQ(KitNowMs(), 13);
    EXPECT_EQ(Pass(), 17);       // 50
    EXPECT_EQ(KitNowMs(), 30);
}

TEST_F(FramePacingTest, NeverSleepsLongerThanOneSlot) {
    // The 60th frame with no time spent in the window would be due 1000 ms on.
    kit::SetHeadlessClock(777);
    frame_count = 60;
    window_start = 777;
    WaitFrame();
    EXPECT_EQ(KitNowMs(), 777 + 17);
}

}  // namespace
