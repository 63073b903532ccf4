// The keys a game pad holds, added to those the keyboard holds.
#include <gtest/gtest.h>

#include <array>
#include <set>

#include "platform/input/pad_keys.h"

namespace {

// Checks how pad readings become pressed keys in a 256-byte keyboard state, where a key's code is
// its index. Each case builds readings with Holding, starts from a fresh state, runs
// kit::PressPadKeys on it and turns the result into a set with KeysDown. Comparing whole sets
// catches a key pressed by mistake as well as one that is missing.
constexpr int Left = 0xCB, Right = 0xCD, A = 0x1E, S = 0x1F, LShift = 0x2A, Space = 0x39, Backspace = 0x0E,
              Return = 0x1C;

// Any nonzero byte counts as down, so the exact value written needs a check of its own.
std::set<int> KeysDown(const char* state) {
    std::set<int> down;
    for (int key = 0; key < 256; ++key)
        if (state[key]) down.insert(key);
    return down;
}

// The stick stays centred unless given, so a case that lists only buttons tests only those.
kit::PadReading Holding(std::initializer_list<int> buttons, int left_x = 0, int left_y = 0) {
    kit::PadReading pad;
    for (int button : buttons) pad.buttons[button] = true;
    pad.axes[KitPadLeftX] = left_x;
    pad.axes[KitPadLeftY] = left_y;
    return pad;
}

TEST(PadKeys, EachButtonAndTheStickPressTheirKey) {
    struct Case { const char* what; kit::PadReading pad; std::set<int> keys; };
    // The dead zone's edge itself presses nothing; one step beyond it does. In the last case the
    // d-pad points right and the stick left, and both keys go down: opposite directions don't
    // cancel.
    const Case cases[] = {
        {"nothing", Holding({}), {}},
        {"d-pad left", Holding({KitPadLeft}), {Left}},
        {"d-pad right", Holding({KitPadRight}), {Right}},
        {"A", Holding({KitPadA}), {A}},
        {"B", Holding({KitPadB}), {S}},
        {"left shoulder", Holding({KitPadLeftShoulder}), {LShift}},
        {"right shoulder", Holding({KitPadRightShoulder}), {LShift}},
        {"Start", Holding({KitPadStart}), {Space}},
        {"Back", Holding({KitPadBack}), {Backspace}},
        {"Y", Holding({KitPadY}), {Return}},
        {"X, d-pad up and down, the guide and stick buttons", Holding({KitPadX, KitPadUp, KitPadDown, KitPadGuide,
                                                                       KitPadLeftStick, KitPadRightStick}), {}},
        {"stick full left", Holding({}, -32768), {Left}},
        {"stick full right", Holding({}, 32767), {Right}},
        {"stick just past the dead zone", Holding({}, -kit::kStickDeadZone - 1), {Left}},
        {"stick at the dead zone's edge", Holding({}, kit::kStickDeadZone), {}},
        {"stick a little left", Holding({}, -8000), {}},
        {"stick up and down only", Holding({}, 0, -32768), {}},
        {"several at once", Holding({KitPadRight, KitPadA, KitPadLeftShoulder}, -20000), {Left, Right, A, LShift}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        char state[256] = {};
        kit::PressPadKeys(c.pad, state);
        EXPECT_EQ(KeysDown(state), c.keys);
        // Where char is signed, the byte 0x80 reads as -128 and would not equal 128 without the
        // cast.
        for (int key : c.keys) EXPECT_EQ(static_cast<unsigned char>(state[key]), 0x80);
    }
}

// A key is down while the keyboard or any pad holds it: a pad that lets go
// never releases what the keyboard or another pad still holds.
TEST(PadKeys, KeyboardAndPadsAddUp) {
    struct Case { const char* what; std::set<int> keyboard; kit::PadReading first, second; std::set<int> keys; };
    const Case cases[] = {
        {"keyboard and pad hold the same key", {Left}, Holding({KitPadLeft}), Holding({}), {Left}},
        {"keyboard holds it, the pad lets go", {Left}, Holding({}), Holding({}), {Left}},
        {"the pad holds it, the keyboard does not", {}, Holding({KitPadLeft}), Holding({}), {Left}},
        {"two pads, one lets go", {}, Holding({KitPadA}), Holding({}), {A}},
        {"two pads, both hold", {}, Holding({KitPadA}), Holding({KitPadA}), {A}},
        {"two pads, different keys", {Space}, Holding({}, 32767), Holding({KitPadBack}), {Space, Right, Backspace}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Letting go is modelled as an empty reading over keys already set, not as a change
        // between two frames.
        char state[256] = {};
        for (int key : c.keyboard) state[key] = static_cast<char>(0x80);
        kit::PressPadKeys(c.first, state);
        // Runs on the state the first pad left, so a call that cleared unheld keys would lose A in
        // "two pads, one lets go".
        kit::PressPadKeys(c.second, state);
        EXPECT_EQ(KeysDown(state), c.keys);
    }
}

}  // namespace
