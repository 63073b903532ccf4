// The layer's pages worked as a player would: keys, pad buttons and clicks
// change the settings, pick keys and close the layer.
#include <gtest/gtest.h>

#include <string>

#include "platform/kit_input.h"
#include "platform/kit_pad.h"
#include "platform/layer/canvas.h"
#include "platform/layer/pages.h"

namespace {

using kit::Event;
using kit::LayerPages;
using kit::PlayerSettings;

// The three makers fill only the fields their kind of event uses and leave the rest at the
// defaults.
Event Key(int key) {
    Event event;
    event.type = Event::KeyDown;
    event.key = key;
    return event;
}

Event Pad(int button) {
    Event event;
    event.type = Event::PadDown;
    event.pad_button = button;
    return event;
}

// x and y are in the panel's own pixels, the same ones its canvas is drawn in.
Event Click(int x, int y) {
    Event event;
    event.type = Event::MouseDown;
    event.key = 1;
    event.x = x;
    event.y = y;
    return event;
}

// The index serves both as the place in settings.keys and as the row on the keyboard page. An
// unknown name gives -1, which fits neither.
int ActionIndex(const std::string& name) {
    for (int i = 0; i < kit::kKeyActionCount; ++i)
        if (name == kit::kKeyActions[i].name) return i;
    return -1;
}

// Each test starts with default settings and the pages freshly opened. Handle changes the settings
// in place and reports through its result whether anything changed and whether the layer should
// close.
class Pages : public testing::Test {
protected:
    void SetUp() override { pages.Open(kit::HelpScene::Title); }
    LayerPages::Result Press(int key) { return pages.Handle(Key(key), settings); }
    LayerPages::Result Button(int button) { return pages.Handle(Pad(button), settings); }
    // Draws the panel, as the layer does before every click can land.
    kit::Canvas Draw() {
        kit::Canvas canvas(LayerPages::kWidth, LayerPages::kHeight);
        pages.Render(canvas, settings);
        return canvas;
    }
    LayerPages pages;
    PlayerSettings settings;
};

TEST_F(Pages, TheKeyboardChangesTheSoundAndDisplay) {
    EXPECT_EQ(pages.CurrentPage(), LayerPages::Help);
    // After opening, the tab bar is selected and not a row, so Right turns the page here, while on
    // a row it changes the value.
    EXPECT_FALSE(Press(KitKeyRight).changed) << "the tab bar moves between pages";
    ASSERT_EQ(pages.CurrentPage(), LayerPages::Settings);
    // The first Down leaves the tab bar for row 0; each further one moves a row on.
    Press(KitKeyDown);   // music
    Press(KitKeyDown);   // effects
    EXPECT_TRUE(Press(KitKeyLeft).changed);
    EXPECT_EQ(settings.effects, 95);
    EXPECT_EQ(settings.music, 100);
    // One press is a step of 5, so 19 presses take 95 to 0 and the other 11 must do nothing.
    for (int i = 0; i < 30; ++i) Press(KitKeyLeft);
    EXPECT_EQ(settings.effects, 0) << "stops at 0";
    EXPECT_FALSE(Press(KitKeyLeft).changed);
    Press(KitKeyDown);   // mute
    EXPECT_TRUE(Press(KitKeyReturn).changed);
    EXPECT_TRUE(settings.mute);
    Press(KitKeyDown);   // start-up default
    Press(KitKeyRight);
    EXPECT_TRUE(settings.full_screen);
    Press(KitKeyDown);   // scaling
    Press(KitKeySpace);
    EXPECT_TRUE(settings.whole_multiples);
    Press(KitKeyDown);   // language
    // The choice goes round: Automatic, English, Japanese and back to Automatic, from where Left
    // wraps to Japanese.
    Press(KitKeyRight);
    EXPECT_EQ(settings.language, kit::LanguageChoice::English);
    Press(KitKeyRight);
    EXPECT_EQ(settings.language, kit::LanguageChoice::Japanese);
    Press(KitKeyRight);
    EXPECT_EQ(settings.language, kit::LanguageChoice::Automatic);
    Press(KitKeyLeft);
    EXPECT_EQ(settings.language, kit::LanguageChoice::Japanese);
    EXPECT_TRUE(Press(KitKeyEscape).close);
}

TEST_F(Pages, AKeyIsChosenByPressingItAndReservedKeysAreRefused) {
    Press(KitKeyRight);
    Press(KitKeyRight);
    ASSERT_EQ(pages.CurrentPage(), LayerPages::Keyboard);
    const int serve_left = ActionIndex("serve_left");
    // Runs serve_left + 1 times, because the first Down is spent on getting from the tab bar to
    // row 0.
    for (int i = 0; i <= serve_left; ++i) Press(KitKeyDown);
    ASSERT_EQ(pages.Selected(), serve_left);
    Press(KitKeyReturn);
    EXPECT_TRUE(pages.Capturing());
    // A refused key also leaves the capture open, so the player can go on and press another.
    EXPECT_FALSE(Press(KitKeyF10).close) << "while a key is being chosen F10 is refused, not the way out";
    EXPECT_TRUE(pages.Capturing());
    EXPECT_TRUE(Press(0x10).changed);   // Q
    EXPECT_FALSE(pages.Capturing());
    EXPECT_EQ(settings.keys[serve_left], 0x10);

    Press(KitKeyReturn);
    EXPECT_FALSE(Press(KitKeyEscape).close) << "Escape gives up the choice";
    EXPECT_EQ(settings.keys[serve_left], 0x10);

    EXPECT_TRUE(Press(KitKeyBack).changed) << "Backspace gives the row the game's key again";
    // 0x1E is the key the row has by default, so only this row's binding is reset.
    EXPECT_EQ(settings.keys[serve_left], 0x1E);

    // Changes a key behind the pages' back so that the reset row has something to undo; otherwise
    // the settings would already be the defaults.
    settings.AssignKey(0, 0x20);
    while (pages.Selected() < kit::kKeyActionCount) Press(KitKeyDown);
    // The loop above stops at index kKeyActionCount, the row just after the last action. It resets
    // every key, as the comparison with fresh settings shows.
    EXPECT_TRUE(Press(KitKeyReturn).changed) << "the reset row";
    EXPECT_TRUE(settings == PlayerSettings());
    EXPECT_TRUE(Press(KitKeyTab).close);
}

TEST_F(Pages, APadWorksThePagesAndChoosesItsButtons) {
    // Each press of the shoulder button goes one page on, from Help over Settings and Keyboard to
    // Pad.
    Button(KitPadRightShoulder);
    Button(KitPadRightShoulder);
    Button(KitPadRightShoulder);
    ASSERT_EQ(pages.CurrentPage(), LayerPages::Pad);
    Button(KitPadDown);   // pad_left
    Button(KitPadDown);   // pad_right
    Button(KitPadDown);   // pad_serve_left
    Button(KitPadA);
    EXPECT_TRUE(pages.Capturing());
    EXPECT_TRUE(Button(KitPadX).changed);
    // The third row is index 2, reached by three presses of Down, the first of which leaves the
    // tab bar.
    EXPECT_EQ(settings.pad_buttons[2], KitPadX);
    Button(KitPadA);
    EXPECT_FALSE(Button(KitPadGuide).close) << "Guide gives up the choice";
    EXPECT_FALSE(pages.Capturing());
    EXPECT_EQ(settings.pad_buttons[2], KitPadX);
    EXPECT_TRUE(Button(KitPadB).close);
    // Handle only reports the wish to close and the pages go on answering, so Guide can be tried
    // right after B.
    EXPECT_TRUE(Button(KitPadGuide).close);
}

TEST_F(Pages, ClicksLandOnTabsSlidersChoicesAndClose) {
    Draw();
    // The tabs run along the top from the left: Help, Settings, ...
    pages.Handle(Click(8 + 8 + 4 * 8 + 4 + 20, 12), settings);
    // The click was at x = 72, beyond the 32 pixels that the four letters of "Help" take up, and
    // so on the second tab.
    ASSERT_EQ(pages.CurrentPage(), LayerPages::Settings);
    // Drawn again because the page has changed, and clicks are matched with what was drawn last.
    Draw();
    // The music slider's row, at the middle of its bar: 50 %.
    const int music_y = 34 + 4 + 5;
    // The bar starts at x = 316 and is 200 pixels long, so 416 is its middle and gives 50, while
    // 316 and 516 give 0 and 100. The click also selects the row.
    EXPECT_TRUE(pages.Handle(Click(316 + 100, music_y), settings).changed);
    EXPECT_EQ(settings.music, 50);
    EXPECT_EQ(pages.Selected(), 0);
    pages.Handle(Click(316, music_y), settings);
    EXPECT_EQ(settings.music, 0);
    pages.Handle(Click(316 + 200, music_y), settings);
    EXPECT_EQ(settings.music, 100);
    // The scaling row is the fifth; a click moves its choice on.
    pages.Handle(Click(40, 34 + 4 + 4 * 24 + 5), settings);
    // Rows are 24 pixels apart, so the fifth starts 4 * 24 = 96 below the first and the click fell
    // at y = 139.
    EXPECT_TRUE(settings.whole_multiples);
    EXPECT_FALSE(pages.Handle(Click(2, 440), settings).close) << "a click on nothing does nothing";
    EXPECT_TRUE(pages.Handle(Click(LayerPages::kWidth - 30, 12), settings).close);
}

TEST_F(Pages, TheHelpPageListsTheScenesKeysAndTheRelease) {
    // Drawn on its canvas the help page is lit where its lines are, and the
    // key column follows the player's keys.
    const kit::Canvas plain = Draw();
    // The first drawing is already taken, so the new key for "start" is the one difference between
    // the two.
    settings.AssignKey(ActionIndex("start"), 0x10);
    const kit::Canvas moved = Draw();
    int differing = 0;
    for (int y = 0; y < LayerPages::kHeight; ++y)
        for (int x = 0; x < LayerPages::kWidth; ++x) differing += plain.At(x, y) != moved.At(x, y);
    EXPECT_GT(differing, 0) << "Q instead of Space in the key column";
    // The top byte of a pixel is its opacity, 0xE0 of 0xFF. The point is near the right edge,
    // where the panel has only its background.
    EXPECT_EQ(plain.At(LayerPages::kWidth - 4, LayerPages::kHeight / 2) >> 24, 0xE0u) << "translucent";

    for (kit::HelpScene scene : {kit::HelpScene::Title, kit::HelpScene::Match, kit::HelpScene::Other}) {
        pages.Open(scene);
        Draw();
        // Scrolling stops at the last line instead of running on.
        for (int i = 0; i < 100; ++i) Press(KitKeyDown);
        // If 100 presses had not reached the end, or the position ran on past it, one more Down
        // would change the drawing. Equal pixels show that it stands still.
        const kit::Canvas end = Draw();
        Press(KitKeyDown);
        const kit::Canvas still = Draw();
        int changed = 0;
        for (int y = 0; y < LayerPages::kHeight; ++y)
            for (int x = 0; x < LayerPages::kWidth; ++x) changed += end.At(x, y) != still.At(x, y);
        EXPECT_EQ(changed, 0);
    }
}

TEST(LayerText, TextIsDrawnInTheBuiltInFontAndWrapped) {
    // A half-width character is 8 pixels wide and a full-width one 16, so four letters give 32 and
    // three kanji 48.
    EXPECT_EQ(kit::TextWidth("Help"), 32);
    EXPECT_EQ(kit::TextWidth("日本語"), 48) << "full-width characters";
    EXPECT_EQ(kit::ToShiftJis("日本語"), "\x93\xfa\x96\x7b\x8c\xea");
    EXPECT_EQ(kit::ToShiftJis("a\xc3\xa9z"), "a?z") << "code page 932 has no e with an acute accent";
    EXPECT_EQ(kit::ToShiftJis("a\xff"), "a?") << "broken UTF-8";
    // The limit is 80 pixels, ten letters. "one two" takes 7 and "three" would make it 13, so the
    // line breaks there; "three four" takes exactly 10 and still fits.
    const std::vector<std::string> lines = kit::WrapText("one two three four", 10 * 8);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0], "one two");
    EXPECT_EQ(lines[1], "three four");
    // Six characters of 16 pixels need 96 and a line holds 64, so four go on the first line and
    // two on the second.
    EXPECT_EQ(kit::WrapText("日本語日本語", 4 * 16).size(), 2u) << "text without spaces breaks anywhere";

    kit::Canvas canvas(40, 20);
    // Text returns the width it drew, here one letter of 8 pixels.
    EXPECT_EQ(canvas.Text(0, 0, "H", 0xFF00FF00), 8);
    int lit = 0;
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 8; ++x) lit += canvas.At(x, y) == 0xFF00FF00;
    EXPECT_GT(lit, 10);
    EXPECT_EQ(canvas.At(20, 18), 0u) << "nothing beyond the glyph";
    // Two letters from x = 36 would reach 52 on a canvas 40 wide, and 16 rows from y = 10 would
    // reach 26 of 20, so both edges are crossed.
    canvas.Text(36, 10, "WW", 0xFFFFFFFF);   // clipped at the edges, never beyond
}

}  // namespace
