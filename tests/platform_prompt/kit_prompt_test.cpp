// The line and number prompts on the headless drive: typed keystrokes, the
// results, what the screen shows, and the virtual clock they run on.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "platform/kit_headless.h"
#include "platform/kit_input.h"
#include "platform/kit_internal.h"
#include "platform/kit_prompt.h"
#include "platform/kit_text.h"
#include "platform/kit_time.h"
#include "platform/kit_window.h"
#include "platform/prompt/prompt_field.h"

namespace {

class KitPrompt : public testing::Test {
protected:
    void SetUp() override {
        KitUseHeadless(KitHeadlessOptions{});
        ASSERT_EQ(KitStart(), 0);
        KitClearScreen();
    }
    void TearDown() override { KitStop(); }
    // Keystrokes reach the kit after the next key poll, as in the frame loop.
    void Type(const char* keys) {
        KitHeadlessTypeText(keys);
        char state[256];
        KitGetKeyState(state);
    }
    uint16_t Pixel(int x, int y) { return KitBackBufferPixels()[y * 640 + x]; }
};

TEST_F(KitPrompt, LineResults) {
    struct Case {
        const char* keys;
        int cancel_allowed;
        int result;
        const char* buffer;   // "untouched" keeps the marker
    };
    const Case cases[] = {
        {"BATTLE\n", 1, 1, "BATTLE"},
        {"\n", 1, 1, ""},
        {"staff\b\b\bAFF\n", 1, 1, "stAFF"},
        {"abcdefghijklmnopqrstuvwxyz\n", 1, 1, "abcdefghijklmnopqrst"},   // 20 bytes at most
        {"BATTLE\x1b", 1, 2, "untouched"},
        {"ab\x1b" "c\n", 0, 1, "abc"},
    };
    for (const Case& c : cases) {
        char buffer[24];
        std::strcpy(buffer, "untouched");
        Type(c.keys);
        EXPECT_EQ(KitInputLine(120, 0, 20, buffer, c.cancel_allowed), c.result) << c.keys;
        EXPECT_STREQ(buffer, c.buffer) << c.keys;
    }
}

TEST_F(KitPrompt, ClosingTheWindowEndsBothPrompts) {
    char buffer[24] = "untouched";
    Type("ab");
    KitHeadlessRequestQuit();
    EXPECT_EQ(KitInputLine(0, 0, 20, buffer, 1), -1);
    EXPECT_STREQ(buffer, "untouched");
    EXPECT_EQ(KitInputNumber(0, 0, 99, 1, 1), 0);
    EXPECT_EQ(KitInputNumber(0, 0, 10, -3, 1), -4);
}

TEST_F(KitPrompt, NumberResults) {
    struct Case {
        const char* keys;
        int max, min, cancel_allowed;
        int result;
    };
    const Case cases[] = {
        {"5\n", 99, 1, 1, 5},
        {"5.\n", 99, 1, 1, 5},
        {"42x\n", 99, 1, 1, 42},
        {"0\n7\n", 99, 1, 1, 7},             // out of range: asked again, empty field
        {"\n-\n.\n12\n", 99, 1, 1, 12},      // nothing, a lone minus, a lone point
        {"150\n", 99, 1, 1, 15},             // two characters at most: the 0 is dropped
        {"8\n6\n", 7, 1, 1, 6},              // F2 with speed 7
        {"-3\n", 10, -5, 1, -3},
        {"\x1b", 99, 1, 1, 100},             // cancelled: maximum + 1
        {"\x1b" "4\n", 99, 1, 0, 4},         // Escape ignored when cancelling is not allowed
        {"12\b\n3\n", 99, 1, 1, 1},
    };
    for (const Case& c : cases) {
        Type(c.keys);
        EXPECT_EQ(KitInputNumber(48, 16, c.max, c.min, c.cancel_allowed), c.result) << c.keys;
    }
}

TEST_F(KitPrompt, ShowsTheCallersDrawingWithTheFieldAndRestoresIt) {
    KitDrawText(0, 16, KitColor(255, 0, 0), "SPEED:");
    std::vector<uint16_t> before(KitBackBufferPixels(), KitBackBufferPixels() + 640 * 480);

    kit::PromptField field(20, false, true);
    for (const char* ch : {"4", "2"}) {
        kit::Event e;
        e.type = kit::Event::Text;
        std::strcpy(e.text, ch);
        field.Handle(e);
    }
    kit::Event left;
    left.type = kit::Event::KeyDown;
    left.key = 0xCB;
    field.Handle(left);
    kit::DrawPromptField(48, 16, field);
    // The bar stands after the first character: x 56 and 57, y 16 to 31.
    for (int y = 16; y < 32; ++y) {
        EXPECT_EQ(Pixel(56, y), 0xFFFF) << y;
        EXPECT_EQ(Pixel(57, y), 0xFFFF) << y;
    }
    EXPECT_NE(Pixel(56, 15), 0xFFFF);
    EXPECT_NE(Pixel(56, 32), 0xFFFF);
    int white_in_text = 0;
    for (int y = 16; y < 32; ++y)
        for (int x = 48; x < 56; ++x) white_in_text += Pixel(x, y) == 0xFFFF;
    EXPECT_GT(white_in_text, 8);   // the "4" in white
    // The caller's red label is still there beside the field.
    int red = 0;
    for (int y = 16; y < 32; ++y)
        for (int x = 0; x < 48; ++x) red += Pixel(x, y) == 0xF800;
    EXPECT_GT(red, 20);

    // After the prompt the back buffer holds the caller's drawing again.
    std::memcpy(kit::BackBuffer().pixels, before.data(), before.size() * 2);
    Type("7\n");
    EXPECT_EQ(KitInputNumber(48, 16, 99, 1, 1), 7);
    EXPECT_EQ(std::memcmp(KitBackBufferPixels(), before.data(), before.size() * 2), 0);
}

TEST_F(KitPrompt, RunsAtSixtyFramesOnTheVirtualClock) {
    int start = KitNowMs();
    Type("123456\n");   // one keystroke per flip: seven frames and the one that ends it
    char buffer[24];
    EXPECT_EQ(KitInputLine(0, 0, 20, buffer, 1), 1);
    int elapsed = KitNowMs() - start;
    EXPECT_GE(elapsed, 7 * 16);
    EXPECT_LE(elapsed, 9 * 17);
}

}  // namespace
