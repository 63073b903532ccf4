// Key-hold counters from the kit's key snapshot.
#include <cstring>

#include <gtest/gtest.h>

#include "platform/kit_headless.h"
#include "platform/kit_input.h"
#include "shell/shell.h"

namespace {

// Key-hold tests on the headless drive. KeyHold is a global that outlives a single test, so SetUp
// zeroes it and the counts below come from the test's own UpdateKeyHold calls.
class KeyHoldTest : public ::testing::Test {
protected:
    void SetUp() override {
        KitUseHeadless(KitHeadlessOptions{});
        std::memset(KeyHold, 0, sizeof KeyHold);
    }
};

TEST_F(KeyHoldTest, CountsConsecutiveFramesAndDropsToZeroOnRelease) {
    KitHeadlessSetKey(KitKeySpace, 1);
    for (int frame = 1; frame <= 10; ++frame) {
        UpdateKeyHold();
        EXPECT_EQ(KeyHold[KitKeySpace], frame);
    }
    KitHeadlessSetKey(KitKeySpace, 0);
    UpdateKeyHold();
    EXPECT_EQ(KeyHold[KitKeySpace], 0);
    KitHeadlessSetKey(KitKeySpace, 1);
    UpdateKeyHold();
    EXPECT_EQ(KeyHold[KitKeySpace], 1);   // pressed anew
}

TEST_F(KeyHoldTest, EveryCodeCountsOnItsOwn) {
    // Codes at both ends and a few between, pressed on different frames.
    const int codes[] = {0x00, KitKeyEscape, KitKeyF11, KitKeyLeft, 0xFF};
    // Key i goes down before update i + 1 and stays down, so after five updates the first key has
    // counted 5 and the last 1.
    for (int i = 0; i < 5; ++i) {
        KitHeadlessSetKey(codes[i], 1);
        UpdateKeyHold();
    }
    for (int i = 0; i < 5; ++i) EXPECT_EQ(KeyHold[codes[i]], 5 - i) << "code " << codes[i];
    // A sweep over the 256 counters catches a press that also counts under a foreign code.
    int others = 0;
    for (int code = 0; code < 256; ++code) others += KeyHold[code] != 0;
    EXPECT_EQ(others, 5);
}

TEST_F(KeyHoldTest, CounterSaturatesInsteadOfOverflowing) {
    KitHeadlessSetKey(KitKeyZ, 1);
    // The first update reaches INT32_MAX; the second must stay there.
    KeyHold[KitKeyZ] = INT32_MAX - 1;
    UpdateKeyHold();
    UpdateKeyHold();
    EXPECT_EQ(KeyHold[KitKeyZ], INT32_MAX);
}

}  // namespace
