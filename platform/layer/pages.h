// Inside the kit: the pages of the player's layer (help, settings, keys,
// pad), worked with the keyboard, the mouse and a pad, and drawn on a
// canvas. No SDL here, so that the pages can be driven and checked without a
// window.
#pragma once
#include <string>
#include <vector>

#include "platform/kit_internal.h"
#include "platform/layer/canvas.h"
#include "platform/layer/settings.h"

namespace kit {

// The scene whose keys the help page lists.
enum class HelpScene { Other, Title, Match };

class LayerPages {
public:
    // The panel's size in the layer's pixels, before the whole-factor scaling.
    static constexpr int kWidth = 608, kHeight = 448;
    enum Page { Help, Settings, Keyboard, Pad, PageCount };

    struct Result {
        bool close = false;
        bool changed = false;      // the settings changed: apply them and write the file
        bool screenshot = false;   // F11 was pressed
    };

    // Shows the help page of `scene` from its top.
    void Open(HelpScene scene);
    // One event: a key, a mouse click (at the panel's pixel x, y: the event's
    // x and y already taken into the panel) or a pad button.
    Result Handle(const Event& event, PlayerSettings& settings);
    // Draws the panel on a kWidth x kHeight canvas, and notes where its tabs,
    // rows and buttons are for the mouse.
    void Render(Canvas& canvas, const PlayerSettings& settings);

    Page CurrentPage() const { return page_; }
    // The focused row of a settings page; -1 for the tab bar.
    int Selected() const { return selected_; }
    bool Capturing() const { return capture_ != Capture::None; }

private:
    enum class Capture { None, Key, PadButton };
    // Where the mouse may click: a tab, a row (with the x of the click for a
    // slider) or the close button.
    struct Hit {
        int x, y, width, height;
        int page;   // a tab: the page; otherwise -1
        int row;    // a row of the current page, -1 for none
        bool close;
    };

    int RowCount() const;
    Result Move(int rows);
    Result Change(int step, PlayerSettings& settings);
    Result Activate(PlayerSettings& settings);
    Result Click(int x, int y, PlayerSettings& settings);
    Result KeyDown(int key, PlayerSettings& settings);
    Result PadDown(int button, PlayerSettings& settings);
    void SwitchPage(int step);

    void DrawTabs(Canvas& canvas);
    void DrawHelp(Canvas& canvas, const PlayerSettings& settings);
    void DrawSettings(Canvas& canvas, const PlayerSettings& settings);
    void DrawKeys(Canvas& canvas, const PlayerSettings& settings);
    void DrawPad(Canvas& canvas, const PlayerSettings& settings);
    void DrawFooter(Canvas& canvas);
    void DrawRowBar(Canvas& canvas, int row, int y);

    Page page_ = Help;
    HelpScene scene_ = HelpScene::Other;
    int selected_ = -1;
    int scroll_ = 0;            // first help line shown
    int help_lines_ = 0;        // help lines in all, as last drawn
    int help_lines_shown_ = 0;  // lines the page has room for
    Capture capture_ = Capture::None;
    std::string notice_;        // one line above the footer
    std::vector<Hit> hits_;
    int slider_x_ = 0, slider_width_ = 0;
};

}  // namespace kit
