// A small window with the question, the question mark and three buttons,
// drawn into the back buffer with the kit's font and shown with SDL.
// Keys: Y / Return for Yes, N for No, C / Escape or closing for Cancel,
// Left / Right / Tab to move between the buttons.
#include "platform/prompt/question_box.h"

#include <SDL.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "platform/input/input.h"
#include "platform/kit_input.h"
#include "platform/kit_internal.h"
#include "platform/kit_language.h"
#include "platform/kit_system.h"
#include "platform/kit_text.h"
#include "platform/language/language.h"
#include "platform/layer/layer.h"
#include "platform/video/video.h"

namespace kit {
namespace {

constexpr int kWidth = 400, kHeight = 120;
constexpr int kButtonWidth = 104, kButtonHeight = 26, kButtonTop = 80, kButtonGap = 12;

// Button labels in Shift-JIS, each with its key in the catalogs.
struct Label {
    const char* text;
    const char* source;
};
constexpr Label kLabels[3] = {
    {"\x82\xcd\x82\xa2\x28\x59\x29", KitTextSource("はい(Y)")},
    {"\x82\xa2\x82\xa2\x82\xa6\x28\x4e\x29", KitTextSource("いいえ(N)")},
    {"\x83\x4c\x83\x83\x83\x93\x83\x5a\x83\x8b", KitTextSource("キャンセル")},
};

uint16_t Rgb565(int r, int g, int b) {
    return static_cast<uint16_t>((r >> 3) << 11 | (g >> 2) << 5 | (b >> 3));
}

void FillRect(Surface565& screen, int x, int y, int w, int h, uint16_t colour) {
    for (int row = std::max(y, 0); row < std::min(y + h, screen.height); ++row)
        std::fill_n(screen.pixels + static_cast<size_t>(row) * screen.pitch + std::max(x, 0),
                    std::max(0, std::min(x + w, screen.width) - std::max(x, 0)), colour);
}

int ButtonLeft(int index) {
    int total = 3 * kButtonWidth + 2 * kButtonGap;
    return kWidth - total - 16 + index * (kButtonWidth + kButtonGap);
}

void Draw(const char* text, int selected) {
    Surface565& screen = BackBuffer();
    FillRect(screen, 0, 0, kWidth, kHeight, Rgb565(240, 240, 240));
    // The question icon: a blue disc-like square with a question mark.
    FillRect(screen, 20, 22, 32, 32, Rgb565(40, 90, 200));
    KitDrawText(32, 30, KitColor(255, 255, 255), "?");
    KitDrawText(68, 30, KitColor(0, 0, 0), text);
    FillRect(screen, 0, kButtonTop - 12, kWidth, kHeight - kButtonTop + 12, Rgb565(225, 225, 225));
    for (int i = 0; i < 3; ++i) {
        int left = ButtonLeft(i);
        uint16_t edge = i == selected ? Rgb565(0, 100, 215) : Rgb565(170, 170, 170);
        FillRect(screen, left, kButtonTop, kButtonWidth, kButtonHeight, edge);
        FillRect(screen, left + 2, kButtonTop + 2, kButtonWidth - 4, kButtonHeight - 4, Rgb565(253, 253, 253));
        const char* label = KitTextShiftJis(kLabels[i].source, kLabels[i].text);
        int label_width = KitTextWidth(label, static_cast<int>(std::strlen(label)));
        KitDrawText(left + (kButtonWidth - label_width) / 2, kButtonTop + 5, KitColor(0, 0, 0), label);
    }
}

int ButtonAt(int x, int y) {
    if (y < kButtonTop || y >= kButtonTop + kButtonHeight) return -1;
    for (int i = 0; i < 3; ++i)
        if (x >= ButtonLeft(i) && x < ButtonLeft(i) + kButtonWidth) return i;
    return -1;
}

// The answer of one event, -1 to go on; `selected` follows the arrows.
int Answer(const SDL_Event& event, int& selected) {
    switch (event.type) {
    case SDL_MOUSEBUTTONUP:
        return event.button.button == SDL_BUTTON_LEFT ? ButtonAt(event.button.x, event.button.y) : -1;
    case SDL_KEYDOWN:
        switch (DirectInputKey(event.key.keysym.scancode)) {
        case 0x15: return KitAnswerYes;      // Y
        case 0x31: return KitAnswerNo;       // N
        case 0x2E: return KitAnswerCancel;   // C
        case KitKeyEscape: return KitAnswerCancel;
        case KitKeyReturn: case KitKeySpace: case 0x9C: return selected;
        case KitKeyLeft: selected = (selected + 2) % 3; return -1;
        case KitKeyRight: case KitKeyTab: selected = (selected + 1) % 3; return -1;
        default: return -1;
        }
    default: return -1;
    }
}

// Opens a window of `width` x `height` with `caption` and runs it until
// `answer` gives a value of 0 or more for an event (closing the window gives
// `on_close`); `draw` paints the top-left of the back buffer, which is shown
// scaled 1:1. -1 when no window can be opened.
int RunBox(const char* caption_utf8, int width, int height, int on_close, const std::function<void()>& draw,
           const std::function<int(const SDL_Event&)>& answer_of) {
    std::string why;
    if (!StartDisplayVideo(why)) return -1;
    int answer = -1;
    SDL_Window* window = SDL_CreateWindow(caption_utf8 ? caption_utf8 : "", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                                          width, height, SDL_WINDOW_SHOWN);
    SDL_Renderer* renderer = window ? SDL_CreateRenderer(window, -1, SDL_RENDERER_PRESENTVSYNC) : nullptr;
    if (window && !renderer) renderer = SDL_CreateRenderer(window, -1, SDL_RENDERER_SOFTWARE);
    SDL_Texture* texture = renderer ? SDL_CreateTexture(renderer, SDL_PIXELFORMAT_RGB565,
                                                        SDL_TEXTUREACCESS_STREAMING, width, height)
                                    : nullptr;
    if (texture) {
        while (answer < 0) {
            draw();
            Surface565& screen = BackBuffer();
            SDL_UpdateTexture(texture, nullptr, screen.pixels, screen.pitch * static_cast<int>(sizeof(uint16_t)));
            SDL_RenderCopy(renderer, texture, nullptr, nullptr);
            SDL_RenderPresent(renderer);
            SDL_Event event;
            if (SDL_WaitEventTimeout(&event, 100)) {
                do {
                    const bool closing = event.type == SDL_QUIT ||
                                         (event.type == SDL_WINDOWEVENT && event.window.event == SDL_WINDOWEVENT_CLOSE);
                    answer = closing ? on_close : answer_of(event);
                } while (answer < 0 && SDL_PollEvent(&event));
            }
        }
        // The game starts on a black back buffer.
        Surface565& screen = BackBuffer();
        FillRect(screen, 0, 0, screen.width, screen.height, 0);
    }
    if (texture) SDL_DestroyTexture(texture);
    if (renderer) SDL_DestroyRenderer(renderer);
    if (window) SDL_DestroyWindow(window);
    // The video stays up for the game's window: shutting it down and
    // starting it again at once does not always reconnect to the display.
    // The kit's stop shuts SDL down.
    if (answer < 0) SDL_QuitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS);
    return answer;
}

// Breaks Shift-JIS text into lines of at most `columns` half-width cells, at
// spaces where it can and never inside a two-byte character.
std::vector<std::string> WrapLines(const std::string& text, size_t columns) {
    std::vector<std::string> lines;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = start, last_space = std::string::npos;
        while (end < text.size() && text[end] != '\n' && end - start < columns) {
            const unsigned char c = static_cast<unsigned char>(text[end]);
            const bool two_byte = (c >= 0x81 && c <= 0x9F) || (c >= 0xE0 && c <= 0xFC);
            if (two_byte && (end + 2 - start > columns || end + 1 >= text.size())) break;
            if (c == ' ') last_space = end;
            end += two_byte ? 2 : 1;
        }
        if (end < text.size() && text[end] != '\n' && last_space != std::string::npos && last_space > start)
            end = last_space;
        lines.push_back(text.substr(start, end - start));
        start = end;
        if (start < text.size() && (text[start] == ' ' || text[start] == '\n')) ++start;
    }
    return lines;
}

}  // namespace

int AskWithOwnBox(const char* text_sjis, const char* caption_utf8) {
    // The player's display setting chooses the default answer.
    int selected = PlayerPrefersFullScreen() ? KitAnswerNo : KitAnswerYes;
    return RunBox(
        caption_utf8, kWidth, kHeight, KitAnswerCancel, [&] { Draw(text_sjis ? text_sjis : "", selected); },
        [&](const SDL_Event& event) { return Answer(event, selected); });
}

int ShowMessageWithOwnBox(const char* text_utf8, const char* caption_utf8) {
    constexpr int kMessageWidth = 600, kMargin = 16, kLineHeight = 16, kMaxLines = 20;
    constexpr int kOkWidth = 104;
    std::vector<std::string> lines =
        WrapLines(Utf8ToShiftJis(text_utf8 ? text_utf8 : ""), (kMessageWidth - 2 * kMargin) / 8);
    if (lines.size() > kMaxLines) lines.resize(kMaxLines);
    const int text_bottom = kMargin + static_cast<int>(lines.size()) * kLineHeight;
    const int button_top = text_bottom + kMargin;
    const int height = button_top + kButtonHeight + 12;
    const int ok_left = (kMessageWidth - kOkWidth) / 2;
    auto draw = [&] {
        Surface565& screen = BackBuffer();
        FillRect(screen, 0, 0, kMessageWidth, height, Rgb565(240, 240, 240));
        for (size_t i = 0; i < lines.size(); ++i)
            KitDrawText(kMargin, kMargin + static_cast<int>(i) * kLineHeight, KitColor(0, 0, 0), lines[i].c_str());
        FillRect(screen, ok_left, button_top, kOkWidth, kButtonHeight, Rgb565(0, 100, 215));
        FillRect(screen, ok_left + 2, button_top + 2, kOkWidth - 4, kButtonHeight - 4, Rgb565(253, 253, 253));
        KitDrawText(ok_left + (kOkWidth - 16) / 2, button_top + 5, KitColor(0, 0, 0), "OK");
    };
    auto answer_of = [&](const SDL_Event& event) {
        switch (event.type) {
        case SDL_MOUSEBUTTONUP:
            return event.button.button == SDL_BUTTON_LEFT && event.button.x >= ok_left &&
                           event.button.x < ok_left + kOkWidth && event.button.y >= button_top &&
                           event.button.y < button_top + kButtonHeight
                       ? 0
                       : -1;
        case SDL_KEYDOWN:
            switch (DirectInputKey(event.key.keysym.scancode)) {
            case KitKeyReturn: case KitKeySpace: case KitKeyEscape: case 0x9C: return 0;
            default: return -1;
            }
        default: return -1;
        }
    };
    const int shown = RunBox(caption_utf8, kMessageWidth, height, 0, draw, answer_of);
    // Nothing follows the box but the end of the process.
    if (shown >= 0) SDL_QuitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS);
    return shown;
}

}  // namespace kit
