// The kit's clock, random numbers, headless input delivery, key map and the
// single-instance lock.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <SDL.h>

#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/headless/headless_drive.h"
#include "platform/system/instance_lock.h"
#include "platform/system/main_loop.h"
#include "platform/kit_headless.h"
#include "platform/kit_input.h"
#include "platform/kit_internal.h"
#include "platform/kit_time.h"
#include "platform/kit_window.h"
#include "platform/input/input.h"
#include "temp_dir.h"

namespace {

TEST(KitClock, IsThirtyOneBitsAndOnlySleepMovesTheVirtualClock) {
    KitUseHeadless(KitHeadlessOptions{});
    // Three milliseconds short of 2^31: the first reading is 0x7FFFFFFD, and five more make 2^31 +
    // 2, of which the low 31 bits are 2. Code that compares two readings has to allow for this
    // wrap.
    kit::SetHeadlessClock((1LL << 31) - 3);
    EXPECT_EQ(KitNowMs(), 0x7FFFFFFD);
    KitSleepMs(5);
    EXPECT_EQ(KitNowMs(), 2);
    // Zero and negative waits must neither advance the virtual clock nor turn it back.
    KitSleepMs(0);
    KitSleepMs(-40);
    EXPECT_EQ(KitNowMs(), 2);
}

// On the real clock a wait ends on the clock's tick: never before it reads
// `ms` more than at the call, which is what callers counting whole
// milliseconds of it rely on (the rest of the tick is not waited for).
TEST(KitClock, RealWaitsEndOnceTheClockReadsTheirMilliseconds) {
    for (int ms : {1, 2, 3, 5, 1, 1, 4}) {
        const int64_t before = kit::MonotonicMs();
        kit::WaitMs(ms);
        EXPECT_GE(kit::MonotonicMs() - before, ms);
    }
}

// The bound is inclusive, so KitRandom(4) has five results. With 2000 draws a missing value means
// a wrong range rather than bad luck, and the fixed seed makes a failure repeatable.
TEST(KitRandomTest, CoversZeroToMaxInclusiveAndRepeatsWithTheSeed) {
    KitSeedRandom(1234);
    std::set<int> seen;
    std::vector<int> first;
    for (int i = 0; i < 2000; ++i) {
        int value = KitRandom(4);
        ASSERT_GE(value, 0);
        ASSERT_LE(value, 4);
        seen.insert(value);
        first.push_back(value);
    }
    EXPECT_EQ(seen.size(), 5u);
    // Seeding again with the same number must replay the stored draws one for one.
    KitSeedRandom(1234);
    for (int expected : first) ASSERT_EQ(KitRandom(4), expected);
    // A bound of zero or below leaves nothing to choose from and gives 0.
    EXPECT_EQ(KitRandom(0), 0);
    EXPECT_EQ(KitRandom(-7), 0);
}

// Input tests on a started kit. The drive is chosen before KitStart, and a failed start ends the
// test in SetUp, before its body runs.
class HeadlessInput : public ::testing::Test {
protected:
    void SetUp() override {
        KitUseHeadless(KitHeadlessOptions{});
        ASSERT_EQ(KitStart(), 0);
    }
    void TearDown() override { KitStop(); }
    // Takes out what is queued, in order of arrival. The events are consumed, so a second call
    // shows just what came in between.
    std::vector<kit::Event> Drain() {
        std::vector<kit::Event> events;
        kit::Event event;
        while (kit::NextEvent(event)) events.push_back(event);
        return events;
    }
    TempDirectory dir;
};

// Typed text waits until the keys have been polled once; from then on each flip releases one
// keystroke, press and release together. The single poll here serves both the letter and the
// Return that follows it.
TEST_F(HeadlessInput, TypedKeysArriveOnePerFlipAfterTheNextKeyPoll) {
    KitHeadlessTypeText("a\n");
    KitFlip();
    EXPECT_TRUE(Drain().empty()) << "nothing before the key poll";
    char keys[256];
    KitGetKeyState(keys);
    EXPECT_TRUE(Drain().empty()) << "nothing before the next flip";

    // The text event stands between press and release, so a reader sees the character while the
    // key counts as down.
    KitFlip();
    std::vector<kit::Event> a = Drain();
    ASSERT_EQ(a.size(), 3u);
    EXPECT_EQ(a[0].type, kit::Event::KeyDown);
    EXPECT_EQ(a[0].key, KitKeyA);
    EXPECT_EQ(a[1].type, kit::Event::Text);
    EXPECT_STREQ(a[1].text, "a");
    EXPECT_EQ(a[2].type, kit::Event::KeyUp);
    EXPECT_EQ(a[2].key, KitKeyA);

    KitFlip();
    std::vector<kit::Event> ret = Drain();
    ASSERT_EQ(ret.size(), 2u) << "Return types no character";
    EXPECT_EQ(ret[0].type, kit::Event::KeyDown);
    EXPECT_EQ(ret[0].key, KitKeyReturn);
    EXPECT_EQ(ret[1].type, kit::Event::KeyUp);

    KitFlip();
    EXPECT_TRUE(Drain().empty());
}

TEST_F(HeadlessInput, TypedKeysDoNotChangeTheKeyState) {
    // Shift is held through the snapshot, while the typed x travels as events alone. After its
    // delivery the snapshot must still show Shift and nothing else.
    KitHeadlessSetKey(KitKeyLShift, 1);
    KitHeadlessTypeText("x");
    char keys[256];
    KitGetKeyState(keys);
    KitFlip();
    Drain();
    KitGetKeyState(keys);
    for (int code = 0; code < 256; ++code) EXPECT_EQ(keys[code] != 0, code == KitKeyLShift) << code;
}

TEST_F(HeadlessInput, QuitRequestClosesTheWindowForGood) {
    EXPECT_EQ(KitProcessMessages(), 0);
    KitHeadlessRequestQuit();
    // Draining takes the Quit event out of the queue before KitProcessMessages can see it, so the
    // -1 below has to come from a state that is remembered apart from the queue.
    std::vector<kit::Event> events = Drain();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].type, kit::Event::Quit);
    // A modal loop took the event; the frame loop still learns of it.
    EXPECT_EQ(KitProcessMessages(), -1);
    EXPECT_EQ(KitProcessMessages(), -1);
}

// The poll and the flip release the q as events; KitProcessMessages then discards them, so a
// prompt opened later does not begin with stale keystrokes.
TEST_F(HeadlessInput, KeystrokesTypedOutsideAPromptAreDropped) {
    KitHeadlessTypeText("q");
    char keys[256];
    KitGetKeyState(keys);
    KitFlip();
    EXPECT_EQ(KitProcessMessages(), 0);
    EXPECT_TRUE(Drain().empty());
}

TEST_F(HeadlessInput, ModalLoopWithoutKeyPollsEndsAfterTheFlipLimit) {
    // The limit counts flips since the last key poll. Twenty frames with a poll each never reach
    // it; after the last poll five flips are still allowed, and the sixth ends the loop.
    KitHeadlessSetModalFlipLimit(5);
    char keys[256];
    for (int frame = 0; frame < 20; ++frame) {   // the frame loop: one flip per key poll
        KitFlip();
        KitGetKeyState(keys);
    }
    EXPECT_EQ(KitProcessMessages(), 0);
    for (int flip = 0; flip < 5; ++flip) KitFlip();   // a prompt waiting for input
    EXPECT_EQ(KitProcessMessages(), 0);
    KitFlip();
    EXPECT_EQ(KitProcessMessages(), -1);
}

TEST(KeyMap, LettersDigitsAndFunctionKeysMapToTheirCodes) {
    const char* letters = "ABCDEFGHIJKLMNOPQRSTUVWXYZ";
    // The codes follow the rows of the keyboard, not the alphabet, so the letters need a table,
    // while SDL numbers them from A to Z.
    const int codes[26] = {0x1E, 0x30, 0x2E, 0x20, 0x12, 0x21, 0x22, 0x23, 0x17, 0x24, 0x25, 0x26, 0x32,
                           0x31, 0x18, 0x19, 0x10, 0x13, 0x1F, 0x14, 0x16, 0x2F, 0x11, 0x2D, 0x15, 0x2C};
    for (int i = 0; i < 26; ++i)
        EXPECT_EQ(kit::DirectInputKey(SDL_SCANCODE_A + i), codes[i]) << letters[i];
    // Digits 1 to 9 run from 0x02 to 0x0A and 0 comes after them at 0x0B; F1 to F10 run from 0x3B
    // to 0x44. F11 and F12 are checked by name, apart from that run.
    for (int i = 0; i < 9; ++i) EXPECT_EQ(kit::DirectInputKey(SDL_SCANCODE_1 + i), 0x02 + i);
    EXPECT_EQ(kit::DirectInputKey(SDL_SCANCODE_0), 0x0B);
    for (int i = 0; i < 10; ++i) EXPECT_EQ(kit::DirectInputKey(SDL_SCANCODE_F1 + i), 0x3B + i);
    EXPECT_EQ(kit::DirectInputKey(SDL_SCANCODE_F11), KitKeyF11);
    EXPECT_EQ(kit::DirectInputKey(SDL_SCANCODE_F12), KitKeyF12);
    // One below the first scancode and one past the last: both are out of range and must give 0,
    // not a read outside a table.
    EXPECT_EQ(kit::DirectInputKey(-1), 0);
    EXPECT_EQ(kit::DirectInputKey(SDL_NUM_SCANCODES), 0);
}

TEST(KeyMap, EveryKeyOfA105KeyKeyboardHasItsOwnCode) {
    // The ISO key beside Return shares the backslash key's code; every other
    // key of the keyboard must be told apart.
    std::vector<int> scancodes;
    // This range holds 96 scancodes. Without the ISO key skipped below it gives 95, and the ten
    // listed next bring the total to 105.
    for (int s = SDL_SCANCODE_A; s <= SDL_SCANCODE_KP_PERIOD; ++s) scancodes.push_back(s);
    for (int s : {SDL_SCANCODE_NONUSBACKSLASH, SDL_SCANCODE_APPLICATION, SDL_SCANCODE_LCTRL,
                  SDL_SCANCODE_LSHIFT, SDL_SCANCODE_LALT, SDL_SCANCODE_LGUI, SDL_SCANCODE_RCTRL,
                  SDL_SCANCODE_RSHIFT, SDL_SCANCODE_RALT, SDL_SCANCODE_RGUI})
        scancodes.push_back(s);
    std::set<int> codes;
    int keys = 0;
    for (int s : scancodes) {
        if (s == SDL_SCANCODE_NONUSHASH) continue;
        int code = kit::DirectInputKey(s);
        // Zero means no code. It needs its own check, since a single unmapped key would still add
        // a distinct value to the set and leave the count at 105.
        EXPECT_NE(code, 0) << SDL_GetScancodeName(static_cast<SDL_Scancode>(s));
        codes.insert(code);
        ++keys;
    }
    EXPECT_EQ(keys, 105);
    EXPECT_EQ(codes.size(), 105u);
}

TEST(InstanceLock, OneHolderPerTitleUntilReleased) {
    // The process id keeps test runs going on at the same time from taking each other's lock.
    const std::string title = "tessel lock test " + std::to_string(getpid());
    int first = kit::AcquireInstanceLock(title.c_str());
    ASSERT_GE(first, 0);
    // The second attempt comes from the same process and is refused all the same; a different
    // title is free meanwhile.
    EXPECT_EQ(kit::AcquireInstanceLock(title.c_str()), -1);
    int other = kit::AcquireInstanceLock((title + " other").c_str());
    EXPECT_GE(other, 0);
    kit::ReleaseInstanceLock(other);
    kit::ReleaseInstanceLock(first);
    int again = kit::AcquireInstanceLock(title.c_str());
    EXPECT_GE(again, 0);
    kit::ReleaseInstanceLock(again);
}

// A child takes the lock, reports through the pipe and sleeps until it is killed. SIGKILL leaves
// it no chance to clean up, so the lock must be one that the system drops with the process.
TEST(InstanceLock, IsReleasedWhenTheHolderIsKilled) {
    const std::string title = "tessel killed holder " + std::to_string(getpid());
    int ready[2];
    ASSERT_EQ(pipe(ready), 0);
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        char ok = kit::AcquireInstanceLock(title.c_str()) >= 0 ? 1 : 0;
        (void)!write(ready[1], &ok, 1);
        pause();
        _exit(0);
    }
    char ok = 0;
    // The read blocks until the child has tried the lock, so the parent's own attempt cannot come
    // first.
    ASSERT_EQ(read(ready[0], &ok, 1), 1);
    ASSERT_EQ(ok, 1);
    EXPECT_EQ(kit::AcquireInstanceLock(title.c_str()), -1);
    kill(child, SIGKILL);
    // Waiting for the child's end matters: kill returns before the process is necessarily gone,
    // and until then the lock may still be held.
    waitpid(child, nullptr, 0);
    int lock = kit::AcquireInstanceLock(title.c_str());
    EXPECT_GE(lock, 0);
    kit::ReleaseInstanceLock(lock);
    close(ready[0]);
    close(ready[1]);
}

}  // namespace
