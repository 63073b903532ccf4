// The pages of the player's layer: what they show and how keys, clicks and
// pad buttons work them. Every text is an English source text put through
// KitText, so that it shows in the player's language.
#include "platform/layer/pages.h"

#include <algorithm>
#include <cstdio>

#include "platform/kit_input.h"
#include "platform/kit_language.h"
#include "platform/kit_pad.h"
#include "tessel_version.h"

namespace kit {

namespace {

// Colours are 0xAARRGGBB with straight alpha. The panel's alpha is 0xE0, 224 of 255, and the
// others are opaque. Canvas::Fill replaces pixels and does not blend, so a bar filled over the
// panel hides the picture completely where it stands.
constexpr uint32_t kPanel = 0xE0101822;        // translucent: the picture shows through a little
constexpr uint32_t kEdge = 0xFF5878A8;
constexpr uint32_t kTabOn = 0xFF2C4A7A;
constexpr uint32_t kFocus = 0xFF3D66A8;
constexpr uint32_t kRowBar = 0xFF24406C;
constexpr uint32_t kText = 0xFFFFFFFF;
constexpr uint32_t kDim = 0xFFA8B4C8;
constexpr uint32_t kHeading = 0xFF80D8FF;
constexpr uint32_t kChanged = 0xFFFFE070;
constexpr uint32_t kNotice = 0xFFFFD050;
constexpr uint32_t kSliderBack = 0xFF303848;
constexpr uint32_t kSliderFill = 0xFF58A0E8;

// The layout is in canvas pixels, before the whole-factor scaling. A row is two pixels taller than
// a line of text, which leaves one pixel of bar above and below the glyphs.
constexpr int kLine = 16;          // a line of the built-in font
constexpr int kRow = 18;           // a row of a settings page
constexpr int kTabTop = 6, kTabHeight = 20;
constexpr int kContentTop = 34;
// The bottom is laid out upwards from the panel's height: the footer takes the last 20 pixels and
// the notice line the 20 above it, so a new panel height moves both.
constexpr int kFooterTop = LayerPages::kHeight - 20;
constexpr int kNoticeTop = kFooterTop - 20;
constexpr int kValueX = 316;
constexpr int kSliderWidth = 200;
constexpr int kCloseWidth = 72;

// The row numbers are what selected_ and Hit::row hold on the settings page. A new row needs the
// count, the enum, the label list in DrawSettings and the cases in Change and DrawSettings to
// agree.
constexpr int kSettingsRows = 6;
enum SettingsRow { MusicRow, EffectsRow, MuteRow, ModeRow, ScalingRow, LanguageRow };

// Indexed by page number, so the order has to follow the Page enum. The entries stay source texts
// and go through KitText at each drawing, which lets a language change show in the tabs at once.
const char* const kPageNames[LayerPages::PageCount] = {KitTextSource("Help"), KitTextSource("Settings"),
                                                        KitTextSource("Keys"), KitTextSource("Game pad")};

// What the pages call a key: its word in the player's language, or its name.
std::string KeyText(int key) { return KitText(KeyLabel(key).c_str()); }

std::string PadText(int button) { return KitText(PadButtonLabel(button)); }

// Two buttons for left and right: "D-pad" when they are the d-pad's own.
std::string PadPairText(int left, int right) {
    // The short form needs both directions in their usual places. With the two swapped, or with
    // one of them moved, both buttons are named in full.
    if (left == KitPadLeft && right == KitPadRight) return KitText("D-pad");
    return PadText(left) + " / " + PadText(right);
}

// Finds an action by its name, so the help texts do not depend on the table's order. The name has
// to be spelled as in kKeyActions: an unknown one gives 0, the first action, without any message.
int ActionIndex(const char* name) {
    for (int i = 0; i < kKeyActionCount; ++i)
        if (std::string(kKeyActions[i].name) == name) return i;
    return 0;
}

// The same lookup in the pad's table, whose names are separate from the keys' names, as in "start"
// and "pad_start". An unknown name gives 0 here too.
int PadActionIndex(const char* name) {
    for (int i = 0; i < kPadActionCount; ++i)
        if (std::string(kPadActions[i].name) == name) return i;
    return 0;
}

// One entry of the help page before wrapping. A row with neither keys nor pad text is laid out by
// HelpLines across the whole width.
struct HelpRow {
    std::string keys, pad, text;
    bool heading = false;
};

// The help page's rows for a scene, with the player's own keys and buttons.
std::vector<HelpRow> HelpRows(HelpScene scene, const PlayerSettings& settings) {
    // These look the binding up in the settings at each call, so a key the player has just changed
    // is right in the next frame drawn.
    auto key = [&](const char* name) { return KeyText(settings.keys[ActionIndex(name)]); };
    auto pad = [&](const char* name) { return PadText(settings.pad_buttons[PadActionIndex(name)]); };
    auto heading = [](const char* text) { return HelpRow{"", "", text, true}; };
    const std::string pad_pair = PadPairText(settings.pad_buttons[PadActionIndex("pad_left")],
                                             settings.pad_buttons[PadActionIndex("pad_right")]);
    std::vector<HelpRow> rows;
    if (scene == HelpScene::Title) {
        rows.push_back(heading(KitText("Title screen")));
        rows.push_back({key("start"), pad("pad_start"), KitText("Start a match")});
        rows.push_back({key("speed"), "", KitText("Enter the ball speed, 1 to 99")});
        rows.push_back({key("cpu_level"), "", KitText("Enter the CPU level, 1 to 99 and at most the speed (not in battle mode)")});
        rows.push_back({key("console"), "", KitText("Option console: type a command in capitals, then Return")});
        rows.push_back({key("clear_modes"), "", KitText("Clear all modes")});
        rows.push_back(heading(KitText("Option console commands (typed again: off)")));
        // The command words are not put through KitText, because they are typed as they stand
        // whatever the language; their explanations are translated.
        rows.push_back({"BATTLE", "", KitText("Two players at one keyboard")});
        rows.push_back({"FULLCOMBO", "", KitText("Both combos start at 99")});
        rows.push_back({"RANDOM", "", KitText("Random blocks, some cells empty")});
        rows.push_back({"S-RANDOM", "", KitText("Random blocks in every cell")});
        rows.push_back({"CHAOS", "", KitText("The ball drifts sideways and is pulled up and down")});
        rows.push_back({"GRAVITY", "", KitText("The ball is pulled towards the other side")});
        rows.push_back({"SPEED", "", KitText("The ball always moves at full speed")});
        rows.push_back({"STAFF", "", KitText("Play the staff roll (any key ends it)")});
        rows.push_back(heading(KitText("In the console and the number entries")));
        rows.push_back({KitText("Return"), "", KitText("Confirm what was typed")});
        rows.push_back({KitText("Escape"), "", KitText("Cancel")});
    } else if (scene == HelpScene::Match) {
        rows.push_back(heading(KitText("Match")));
        rows.push_back({key("serve_left") + " / " + key("serve_right"), pad("pad_serve_left") + " / " + pad("pad_serve_right"),
                        KitText("Serve to the upper left / upper right")});
        rows.push_back({key("left") + " / " + key("right") + ", " + key("left_2") + " / " + key("right_2"),
                        pad_pair + ", " + KitText("Left stick"), KitText("Move the paddle")});
        rows.push_back({key("slow") + ", " + key("slow_2"), pad("pad_slow") + ", " + pad("pad_slow_2"),
                        KitText("Move slowly while held")});
        rows.push_back({key("start"), pad("pad_start"), KitText("Pause")});
        rows.push_back({key("leave"), pad("pad_leave"), KitText("Leave the match")});
        rows.push_back({key("restart"), "", KitText("Restart the match")});
        rows.push_back({key("clear_blocks"), "", KitText("Clear every block (ends the match)")});
        rows.push_back({key("result") + ", " + key("start"), pad("pad_result") + ", " + pad("pad_start"),
                        KitText("Leave the result")});
        rows.push_back(heading(KitText("Battle mode")));
        // Battle mode splits the two sets of movement keys between the players, and the slow keys
        // go crosswise: "slow" belongs with left_2 and right_2, "slow_2" with left and right. Of
        // the two, the top player's row names the pad.
        rows.push_back({key("left_2") + " / " + key("right_2") + ", " + key("slow"), "",
                        KitText("Bottom player: move, slowly")});
        rows.push_back({key("left") + " / " + key("right") + ", " + key("slow_2"), pad_pair,
                        KitText("Top player: move, slowly")});
    } else {
        rows.push_back(heading(KitText("This screen")));
        rows.push_back({"", "", KitText("The title screen and the match have keys of their own; this page lists them there.")});
    }
    // These rows follow in every scene, so the page has content even where the scene has no keys
    // of its own.
    rows.push_back(heading(KitText("Any time")));
    rows.push_back({key("screenshot"), "", KitText("Screenshot, saved in the ScreenShot folder")});
    rows.push_back({key("quit"), "", KitText("Hold half a second to quit")});
    rows.push_back({std::string("Alt+") + KitText("Return"), "", KitText("Window or full screen")});
    rows.push_back({std::string("F10, ") + KitText("Tab"), PadText(KitPadGuide), KitText("This panel: help and settings")});
    rows.push_back(heading(KitText("About")));
    char about[160];
    // The translated text is the format string, so each translation has to keep exactly one %s. A
    // result longer than the buffer is cut, not overrun.
    std::snprintf(about, sizeof about, KitText("Tessel, release %s"), TESSEL_VERSION);
    rows.push_back({"", "", about});
    return rows;
}

// A help row drawn as lines: the key and pad columns and the wrapped text.
struct HelpLine {
    std::string keys, pad, text;
    bool heading = false;
    bool full_width = false;   // a row without keys: its text starts at the left
};

// Left edges of the three help columns. HelpLines takes the wrapping widths from their distances,
// so moving one column also changes the room of the one before it.
constexpr int kKeysX = 12, kPadX = 156, kTextX = 264;

// Turns rows into lines of equal height, which lets DrawHelp scroll by whole lines. Each column is
// wrapped on its own and the pieces are then set side by side.
std::vector<HelpLine> HelpLines(const std::vector<HelpRow>& rows) {
    std::vector<HelpLine> lines;
    for (const HelpRow& row : rows) {
        if (row.heading) {
            // An empty line separates a heading from the section before it; the first heading gets
            // none, so the page does not start with a gap.
            if (!lines.empty()) lines.push_back({});
            lines.push_back({"", "", row.text, true});
            continue;
        }
        const bool full_width = row.keys.empty() && row.pad.empty();
        // The 8 pixels taken off keep neighbouring columns apart. Keys get 156 - 12 - 8 = 136
        // pixels, 17 half-width characters; the pad column gets 264 - 156 - 8 = 100, room for 12.
        const std::vector<std::string> keys = WrapText(row.keys, kPadX - kKeysX - 8);
        const std::vector<std::string> pad = WrapText(row.pad, kTextX - kPadX - 8);
        const std::vector<std::string> text = WrapText(
            row.text, full_width ? LayerPages::kWidth - 2 * kKeysX : LayerPages::kWidth - kTextX - 12);
        // The tallest column decides how many lines the row takes, and shorter columns are filled
        // with empty strings. Keys on one line beside a text of three lines give three lines, the
        // last two without keys.
        const size_t count = std::max({keys.size(), pad.size(), text.size()});
        for (size_t i = 0; i < count; ++i)
            lines.push_back({i < keys.size() ? keys[i] : "", i < pad.size() ? pad[i] : "",
                             i < text.size() ? text[i] : "", false, full_width});
    }
    return lines;
}

std::string Percent(int value) { return std::to_string(value) + " %"; }

}  // namespace

// Starts afresh at every opening: the help page for the given scene, scrolled to the top, with no
// row chosen. Dropping the capture matters, since a panel closed with the mouse during a key
// choice would otherwise take the next key as the answer.
void LayerPages::Open(HelpScene scene) {
    scene_ = scene;
    page_ = Help;
    selected_ = -1;
    scroll_ = 0;
    capture_ = Capture::None;
    notice_.clear();
}

// The rows that can be chosen on the current page. The key and pad pages have one more than their
// actions: the last row, which restores all the defaults. The help page has none and scrolls
// instead.
int LayerPages::RowCount() const {
    switch (page_) {
    case Settings: return kSettingsRows;
    case Keyboard: return kKeyActionCount + 1;
    case Pad: return kPadActionCount + 1;
    default: return 0;
    }
}

void LayerPages::SwitchPage(int step) {
    // Adding PageCount before the remainder keeps the value from going negative: a step of -1 from
    // page 0 gives PageCount - 1, the last page.
    page_ = static_cast<Page>((page_ + step + PageCount) % PageCount);
    selected_ = -1;
    scroll_ = 0;
    notice_.clear();
}

// Up and down for keys and pad alike: scrolls the help page, or moves the choice on the others. It
// touches no setting, so the result is always empty.
LayerPages::Result LayerPages::Move(int rows) {
    if (page_ == Help) {
        // The limit uses the line counts DrawHelp stored at the last drawing. With 40 lines and 20
        // shown, scroll_ ends at 20; the inner max keeps the upper bound from falling below 0 when
        // everything fits, as clamp requires.
        scroll_ = std::clamp(scroll_ + rows, 0, std::max(0, help_lines_ - help_lines_shown_));
        return {};
    }
    // Row -1 stands for the tabs, so moving up from row 0 gives the focus back to them. On the
    // settings page a step of 5 from the tabs lands on row 4, and a second one stops at the last
    // row, 5.
    selected_ = std::clamp(selected_ + rows, -1, RowCount() - 1);
    notice_.clear();
    return {};
}

// Left and right. They alter a value only with a row chosen on the settings page; with the tabs in
// focus, and anywhere on the other pages, they turn the page.
LayerPages::Result LayerPages::Change(int step, PlayerSettings& settings) {
    Result result;
    if (selected_ < 0 || page_ != Settings) {
        SwitchPage(step > 0 ? 1 : -1);
        return result;
    }
    // Comparing with a copy reports real changes only. Pressing right at volume 100 leaves 100, so
    // the caller neither applies the settings again nor writes the file.
    const PlayerSettings before = settings;
    switch (selected_) {
    // Volumes go in fives and stop at the ends: 98 goes up to 100, and from there down to 95.
    case MusicRow: settings.music = std::clamp(settings.music + 5 * step, 0, 100); break;
    case EffectsRow: settings.effects = std::clamp(settings.effects + 5 * step, 0, 100); break;
    case MuteRow: settings.mute = !settings.mute; break;
    case ModeRow: settings.full_screen = !settings.full_screen; break;
    case ScalingRow: settings.whole_multiples = !settings.whole_multiples; break;
    case LanguageRow:
        // Going back one of three choices is the same as going forward two, which avoids a
        // negative remainder: from 0, (0 + 2) % 3 gives 2.
        settings.language = static_cast<LanguageChoice>((static_cast<int>(settings.language) + (step > 0 ? 1 : 2)) % 3);
        break;
    default: break;
    }
    result.changed = !(settings == before);
    return result;
}

// Return, Space, the pad's A and a click on a row that is not a slider end here. It does nothing
// while the tabs have the focus.
LayerPages::Result LayerPages::Activate(PlayerSettings& settings) {
    Result result;
    if (selected_ < 0) return result;
    notice_.clear();
    if (page_ == Settings) {
        // Sliders keep their value; the choices move on to the next one.
        if (selected_ != MusicRow && selected_ != EffectsRow) return Change(1, settings);
        return result;
    }
    const int actions = page_ == Keyboard ? kKeyActionCount : kPadActionCount;
    // The row just after the last action is the one that restores the defaults. It is no index
    // into the action tables, so it has to be dealt with before a capture can start.
    if (selected_ == actions) {
        const PlayerSettings before = settings;
        if (page_ == Keyboard) settings.ResetKeys();
        else settings.ResetPadButtons();
        result.changed = !(settings == before);
        return result;
    }
    // From here the next key or button is taken as the new binding for row selected_. That row has
    // to stay chosen until the capture ends, which is why Click drops the capture before it
    // chooses another row.
    capture_ = page_ == Keyboard ? Capture::Key : Capture::PadButton;
    return result;
}

LayerPages::Result LayerPages::KeyDown(int key, PlayerSettings& settings) {
    Result result;
    // This comes before the ordinary keys so that Up, Return or Space can be bound instead of
    // working the page. While a pad button is awaited, every key but Escape is swallowed.
    if (capture_ != Capture::None) {
        // Escape ends either kind of capture and leaves the old binding, so it cannot itself be
        // chosen for an action here.
        if (key == KitKeyEscape) {
            capture_ = Capture::None;
        } else if (capture_ == Capture::Key) {
            // A reserved key is refused but the capture goes on, so the player can press another
            // at once. Key 0 is passed over in the same way, without a notice.
            if (ReservedKey(key)) {
                notice_ = KitText("F10 and Tab open this panel; choose another key.");
            } else if (key != 0) {
                const PlayerSettings before = settings;
                settings.AssignKey(selected_, key);
                // Pressing the key the action already has ends the capture without counting as a
                // change.
                result.changed = !(settings == before);
                capture_ = Capture::None;
            }
        }
        return result;
    }
    switch (key) {
    case KitKeyEscape:
    case KitKeyF10:
    case KitKeyTab: result.close = true; break;
    // Only a request: LayerTakeEvent remembers it, and Close hands F11 to the game once the panel
    // is gone.
    case KitKeyF11: result.screenshot = true; break;
    case KitKeyUp: return Move(-1);
    case KitKeyDown: return Move(1);
    // The help page moves by 8 text lines and the other pages by 5 rows; Move stops both at the
    // ends.
    case 0xC9: return Move(page_ == Help ? -8 : -5);   // Page Up
    case 0xD1: return Move(page_ == Help ? 8 : 5);     // Page Down
    case KitKeyLeft: return Change(-1, settings);
    case KitKeyRight: return Change(1, settings);
    case KitKeyReturn:
    case 0x9C:   // the keypad's Enter
    case KitKeySpace: return Activate(settings);
    case KitKeyBack:
    case KitKeyDelete:
        // A key or button row goes back to the game's own.
        if (page_ == Keyboard && selected_ >= 0 && selected_ < kKeyActionCount) {
            // The default goes through the same AssignKey as a key the player presses, so both
            // follow the same rules for bindings.
            const PlayerSettings before = settings;
            settings.AssignKey(selected_, kKeyActions[selected_].game_key);
            result.changed = !(settings == before);
        } else if (page_ == Pad && selected_ >= 0 && selected_ < kPadActionCount) {
            const PlayerSettings before = settings;
            settings.AssignPadButton(selected_, kPadActions[selected_].default_button);
            result.changed = !(settings == before);
        }
        break;
    default: break;
    }
    return result;
}

// The pad's counterpart of KeyDown, with the same order: a running capture is served first, and
// the buttons work the page only without one.
LayerPages::Result LayerPages::PadDown(int button, PlayerSettings& settings) {
    Result result;
    if (capture_ == Capture::PadButton) {
        // Guide gives up the choice, so it cannot be assigned to an action here. B can be, since
        // during this capture it is a button like the others.
        if (button == KitPadGuide) {
            capture_ = Capture::None;
        } else {
            const PlayerSettings before = settings;
            settings.AssignPadButton(selected_, button);
            result.changed = !(settings == before);
            capture_ = Capture::None;
        }
        return result;
    }
    if (capture_ == Capture::Key) {
        // Keys are chosen on the keyboard; B or Guide gives up.
        if (button == KitPadB || button == KitPadGuide) capture_ = Capture::None;
        return result;
    }
    switch (button) {
    case KitPadGuide:
    case KitPadB: result.close = true; break;
    case KitPadUp: return Move(-1);
    case KitPadDown: return Move(1);
    case KitPadLeft: return Change(-1, settings);
    case KitPadRight: return Change(1, settings);
    // The shoulder buttons turn the page whichever row is chosen, whereas Left and Right on a
    // settings row change its value.
    case KitPadLeftShoulder: SwitchPage(-1); break;
    case KitPadRightShoulder: SwitchPage(1); break;
    case KitPadA: return Activate(settings);
    default: break;
    }
    return result;
}

// Takes a point in canvas pixels and looks it up among the rectangles recorded by the last Render,
// so a click acts on what was on the screen. A point outside all of them does nothing.
LayerPages::Result LayerPages::Click(int x, int y, PlayerSettings& settings) {
    Result result;
    for (const Hit& hit : hits_) {
        // The right and bottom edges are outside the rectangle, so the key and pad rows, which
        // touch each other, never both claim a pixel.
        if (x < hit.x || x >= hit.x + hit.width || y < hit.y || y >= hit.y + hit.height) continue;
        if (hit.close) {
            result.close = true;
        } else if (hit.page >= 0) {
            // The same reset as in SwitchPage, and the capture ends too: a click can arrive in the
            // middle of a key choice, and the row it was meant for is no longer shown.
            page_ = static_cast<Page>(hit.page);
            selected_ = -1;
            scroll_ = 0;
            capture_ = Capture::None;
            notice_.clear();
        } else if (hit.row >= 0) {
            // A click gives up a waiting capture first; if the row clicked is an action, Activate
            // below starts a new one for it.
            capture_ = Capture::None;
            selected_ = hit.row;
            if (page_ == Settings && (hit.row == MusicRow || hit.row == EffectsRow)) {
                // A click on the bar sets the volume where it falls.
                if (x >= slider_x_ - 4 && x < slider_x_ + slider_width_ + 4) {
                    // Half the width is added to round to the nearest percent: 77 pixels into a
                    // bar of 200 give (7700 + 100) / 200 = 39. The 4 pixels of margin on each side
                    // would give -1 or 102 at their far ends, so clamping makes 0 and 100 easy to
                    // hit.
                    const int value = std::clamp(((x - slider_x_) * 100 + slider_width_ / 2) / slider_width_, 0, 100);
                    int& volume = hit.row == MusicRow ? settings.music : settings.effects;
                    // Compared before the new value is stored, so a click on the present volume is
                    // no change. A click on a slider's row outside the bar only chooses the row.
                    result.changed = volume != value;
                    volume = value;
                }
            } else {
                return Activate(settings);
            }
        }
        return result;
    }
    return result;
}

// The one entrance for input. It may alter the settings directly and tells the caller through the
// result whether to apply and save them, close the panel or note a screenshot.
LayerPages::Result LayerPages::Handle(const Event& event, PlayerSettings& settings) {
    switch (event.type) {
    case Event::KeyDown: return KeyDown(event.key, settings);
    // A negative button number is dropped here, before a capture could store it as a binding.
    case Event::PadDown: return event.pad_button >= 0 ? PadDown(event.pad_button, settings) : Result{};
    case Event::MouseDown: return event.key == 1 ? Click(event.x, event.y, settings) : Result{};
    default: return {};
    }
}

// Draws the tabs and the close button and records where they went. The places depend on the
// translated names, so Click has no fixed positions to go by.
void LayerPages::DrawTabs(Canvas& canvas) {
    int x = 8;
    for (int page = 0; page < PageCount; ++page) {
        const std::string name = KitText(kPageNames[page]);
        // 8 pixels of margin on each side of the name: "Help" takes 4 * 8 + 16 = 48 pixels, and
        // the next tab starts 4 pixels further on.
        const int width = TextWidth(name) + 16;
        // The current tab is brighter while no row is chosen, which shows that Left and Right will
        // turn the page.
        if (page == page_) canvas.Fill(x, kTabTop, width, kTabHeight, selected_ < 0 ? kFocus : kTabOn);
        canvas.Text(x + 8, kTabTop + 2, name, page == page_ ? kText : kDim);
        hits_.push_back({x, kTabTop, width, kTabHeight, page, -1, false});
        x += width + 4;
    }
    const std::string close = KitText("Close");
    // Grows beyond the minimum for a longer translation. The button is placed from the right edge,
    // so it grows towards the tabs.
    const int width = std::max(kCloseWidth, TextWidth(close) + 16);
    const int left = kWidth - 8 - width;
    canvas.Fill(left, kTabTop, width, kTabHeight, kTabOn);
    canvas.Text(left + (width - TextWidth(close)) / 2, kTabTop + 2, close, kText);
    hits_.push_back({left, kTabTop, width, kTabHeight, -1, -1, true});
    canvas.Fill(8, kTabTop + kTabHeight, kWidth - 16, 1, kEdge);
}

// Has to come before the row's text, because Fill would wipe out glyphs already drawn. The
// clickable area is recorded for every row, chosen or not, and covers the bar's full width.
void LayerPages::DrawRowBar(Canvas& canvas, int row, int y) {
    if (row == selected_) canvas.Fill(8, y - 1, kWidth - 16, kRow, kRowBar);
    hits_.push_back({8, y - 1, kWidth - 16, kRow, -1, row, false});
}

void LayerPages::DrawHelp(Canvas& canvas, const PlayerSettings& settings) {
    const std::vector<HelpLine> lines = HelpLines(HelpRows(scene_, settings));
    // The line counts are kept for Move, which has no lines of its own to count.
    help_lines_ = static_cast<int>(lines.size());
    help_lines_shown_ = (kNoticeTop - kContentTop) / kLine;
    // Clamped again because the number of lines can shrink between two drawings, for example when
    // another language or shorter key names wrap into fewer lines.
    scroll_ = std::clamp(scroll_, 0, std::max(0, help_lines_ - help_lines_shown_));
    int y = kContentTop;
    for (int i = scroll_; i < help_lines_ && i < scroll_ + help_lines_shown_; ++i, y += kLine) {
        const HelpLine& line = lines[static_cast<size_t>(i)];
        if (line.heading) {
            canvas.Text(kKeysX, y, line.text, kHeading);
            continue;
        }
        canvas.Text(kKeysX, y, line.keys, kChanged);
        canvas.Text(kPadX, y, line.pad, kDim);
        canvas.Text(line.full_width ? kKeysX : kTextX, y, line.text, kText);
    }
    if (help_lines_ > help_lines_shown_) {
        char more[96];
        // The translated format has to keep the three %d in this order: first line shown, last
        // line shown, total. scroll_ counts from 0, hence the + 1.
        std::snprintf(more, sizeof more, KitText("Lines %d to %d of %d (Up, Down)"), scroll_ + 1,
                      std::min(help_lines_, scroll_ + help_lines_shown_), help_lines_);
        canvas.Text(kWidth - 8 - TextWidth(more), kNoticeTop + 2, more, kDim);
    }
}

void LayerPages::DrawSettings(Canvas& canvas, const PlayerSettings& settings) {
    const char* const labels[kSettingsRows] = {KitTextSource("Music volume"), KitTextSource("Effects volume"),
                                               KitTextSource("Mute"), KitTextSource("Start-up default"),
                                               KitTextSource("Scaling"), KitTextSource("Language")};
    // Kept for Click, which works the volume out from the bar's place and width.
    slider_x_ = kValueX;
    slider_width_ = kSliderWidth;
    int y = kContentTop + 4;
    // Rows are 24 pixels apart but their bars only 18 high, so a click in the 6 pixels between two
    // rows hits nothing.
    for (int row = 0; row < kSettingsRows; ++row, y += kRow + 6) {
        DrawRowBar(canvas, row, y);
        canvas.Text(16, y, KitText(labels[row]), kText);
        const uint32_t value_colour = row == selected_ ? kText : kChanged;
        switch (row) {
        case MusicRow:
        case EffectsRow: {
            const int volume = row == MusicRow ? settings.music : settings.effects;
            canvas.Fill(kValueX, y + 3, kSliderWidth, 10, kSliderBack);
            // The filled part lies over the dark bar: a volume of 35 gives 200 * 35 / 100 = 70
            // pixels. Muting only greys it, as the volume itself is kept.
            canvas.Fill(kValueX, y + 3, kSliderWidth * volume / 100, 10, settings.mute ? kDim : kSliderFill);
            canvas.Text(kValueX + kSliderWidth + 12, y, Percent(volume), value_colour);
            break;
        }
        case MuteRow:
            canvas.Text(kValueX, y, settings.mute ? KitText("On: no sound") : KitText("Off"), value_colour);
            break;
        case ModeRow:
            canvas.Text(kValueX, y, settings.full_screen ? KitText("Full screen") : KitText("Window"), value_colour);
            break;
        case ScalingRow:
            canvas.Text(kValueX, y,
                        settings.whole_multiples ? KitText("Whole multiples (crisp)") : KitText("Fill (smooth)"),
                        value_colour);
            break;
        case LanguageRow: {
            // Indexed by the value of LanguageChoice, so the order has to match that enum. The two
            // languages stand under their own names in every language, so a player can find theirs
            // in a panel they cannot read.
            const char* names[3] = {KitText("Automatic"), "English", "日本語"};
            canvas.Text(kValueX, y, names[static_cast<int>(settings.language)], value_colour);
            break;
        }
        default: break;
        }
    }
    y += 8;
    const char* notes[] = {
        KitTextSource("Left and Right change the chosen setting; every change is kept at once."),
        KitTextSource("The start-up box still asks each time: this setting chooses its default answer."),
        KitTextSource("Whole multiples keep every pixel square, with black borders; fill uses the whole screen."),
        KitTextSource("Alt+Return switches between window and full screen while playing."),
    };
    // Each note is translated first and wrapped afterwards, since the line breaks depend on the
    // language. y runs on through all of them.
    for (const char* note : notes)
        for (const std::string& line : WrapText(KitText(note), kWidth - 32)) {
            canvas.Text(16, y, line, kDim);
            y += kLine;
        }
}

void LayerPages::DrawKeys(Canvas& canvas, const PlayerSettings& settings) {
    int y = kContentTop;
    canvas.Text(16, y, KitText("Action"), kHeading);
    canvas.Text(340, y, KitText("Game's key"), kHeading);
    canvas.Text(470, y, KitText("Your key"), kHeading);
    y += kRow;
    for (int row = 0; row < kKeyActionCount; ++row, y += kRow) {
        DrawRowBar(canvas, row, y);
        canvas.Text(16, y, KitText(kKeyActions[row].label), kText);
        canvas.Text(340, y, KeyText(kKeyActions[row].game_key), kDim);
        // A binding that differs from the game's own is drawn in another colour, so the player
        // sees which rows were changed.
        const bool own = settings.keys[row] != kKeyActions[row].game_key;
        if (capture_ == Capture::Key && row == selected_) canvas.Text(470, y, KitText("Press a key"), kNotice);
        else canvas.Text(470, y, KeyText(settings.keys[row]), own ? kChanged : kText);
    }
    // Row number kKeyActionCount is the one Activate treats as "restore all", so it has to come
    // right after the actions.
    DrawRowBar(canvas, kKeyActionCount, y);
    canvas.Text(16, y, KitText("Give every action the game's own key again"), kText);
}

void LayerPages::DrawPad(Canvas& canvas, const PlayerSettings& settings) {
    int y = kContentTop;
    canvas.Text(16, y, KitText("Action"), kHeading);
    canvas.Text(340, y, KitText("Default"), kHeading);
    canvas.Text(470, y, KitText("Your button"), kHeading);
    y += kRow;
    // Laid out like the key page, with the default button in place of the game's key. The row
    // numbers are again the indexes that Activate and PadDown use.
    for (int row = 0; row < kPadActionCount; ++row, y += kRow) {
        DrawRowBar(canvas, row, y);
        canvas.Text(16, y, KitText(kPadActions[row].label), kText);
        canvas.Text(340, y, PadText(kPadActions[row].default_button), kDim);
        const bool own = settings.pad_buttons[row] != kPadActions[row].default_button;
        if (capture_ == Capture::PadButton && row == selected_) canvas.Text(470, y, KitText("Press a button"), kNotice);
        else canvas.Text(470, y, PadText(settings.pad_buttons[row]), own ? kChanged : kText);
    }
    DrawRowBar(canvas, kPadActionCount, y);
    canvas.Text(16, y, KitText("Give every action its default button again"), kText);
    y += kRow + 8;
    for (const std::string& line :
         WrapText(KitText("The left stick always moves the paddle; Guide opens and closes this panel."), kWidth - 32)) {
        canvas.Text(16, y, line, kDim);
        y += kLine;
    }
}

// One line with an order of precedence: a stored notice, then the prompt of a running capture,
// then the page's hint. A refused key's notice therefore hides the prompt although the capture
// goes on.
void LayerPages::DrawFooter(Canvas& canvas) {
    std::string notice = notice_;
    if (notice.empty() && capture_ == Capture::Key) notice = KitText("Press the new key (Escape: keep the old one).");
    if (notice.empty() && capture_ == Capture::PadButton)
        notice = KitText("Press the new button on the pad (Guide: keep the old one).");
    canvas.Fill(8, kFooterTop - 2, kWidth - 16, 1, kEdge);
    // A notice stands where the hint would.
    if (!notice.empty()) {
        canvas.Text(16, kFooterTop + 1, notice, kNotice);
        return;
    }
    const char* hint = page_ == Help ? KitText("Up, Down: scroll  Left, Right: pages  Escape: close  Pad: D-pad, B")
                                     : KitText("Arrows: choose, change  Return: select  Escape: close  Pad: D-pad, A, B");
    canvas.Text(16, kFooterTop + 1, hint, kDim);
}

// Draws the whole panel anew each time from the settings and the page's state. It expects a canvas
// of kWidth by kHeight, because every position is worked out from those two.
void LayerPages::Render(Canvas& canvas, const PlayerSettings& settings) {
    // The rectangles are recorded again during drawing. Without this, the list would grow with
    // every frame and Click could find those of a page no longer shown.
    hits_.clear();
    canvas.Fill(0, 0, kWidth, kHeight, kPanel);
    canvas.Fill(0, 0, kWidth, 1, kEdge);
    canvas.Fill(0, kHeight - 1, kWidth, 1, kEdge);
    canvas.Fill(0, 0, 1, kHeight, kEdge);
    canvas.Fill(kWidth - 1, 0, 1, kHeight, kEdge);
    // Drawn after the background, which replaces every pixel. Its rectangles also come first in
    // the list, and Click takes the first that fits.
    DrawTabs(canvas);
    switch (page_) {
    case Help: DrawHelp(canvas, settings); break;
    case Settings: DrawSettings(canvas, settings); break;
    case Keyboard: DrawKeys(canvas, settings); break;
    case Pad: DrawPad(canvas, settings); break;
    default: break;
    }
    DrawFooter(canvas);
}

}  // namespace kit
