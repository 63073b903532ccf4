// A small window with the question, the question mark and three buttons,
// drawn into the back buffer with the kit's font and shown with SDL.
// Keys: Y / Return for Yes, N for No, C / Escape or closing for Cancel,
// Left / Right / Tab to move between the buttons.
#include "platform/prompt/question_box.h"

#include <SDL.h>

#include <algorithm>
#include <cstring>
#include <string>

#include "platform/input/input.h"
#include "platform/kit_input.h"
#include "platform/kit_internal.h"
#include "platform/kit_system.h"
#include "platform/kit_text.h"
#include "platform/layer/layer.h"
#include "platform/video/video.h"

namespace kit {
namespace {

constexpr int kWidth = 400, kHeight = 120;
constexpr int kButtonWidth = 104, kButtonHeight = 26, kButtonTop = 80, kButtonGap = 12;

// Button labels, Shift-JIS: "はい(Y)", "いいえ(N)", "キャンセル".
constexpr const char* kLabels[3] = {
    "\x82\xcd\x82\xa2\x28\x59\x29",
    "\x82\xa2\x82\xa2\x82\xa6\x28\x4e\x29",
    "\x83\x4c\x83\x83\x83\x93\x83\x5a\x83\x8b",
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
        int label_width = KitTextWidth(kLabels[i], static_cast<int>(std::strlen(kLabels[i])));
        KitDrawText(left + (kButtonWidth - label_width) / 2, kButtonTop + 5, KitColor(0, 0, 0), kLabels[i]);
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
    case SDL_QUIT: return KitAnswerCancel;
    case SDL_WINDOWEVENT:
        return event.window.event == SDL_WINDOWEVENT_CLOSE ? KitAnswerCancel : -1;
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

}  // namespace

int AskWithOwnBox(const char* text_sjis, const char* caption_utf8) {
    std::string why;
    if (!StartDisplayVideo(why)) return -1;
    int answer = -1;
    SDL_Window* window = SDL_CreateWindow(caption_utf8 ? caption_utf8 : "", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                                          kWidth, kHeight, SDL_WINDOW_SHOWN);
    SDL_Renderer* renderer = window ? SDL_CreateRenderer(window, -1, SDL_RENDERER_PRESENTVSYNC) : nullptr;
    if (window && !renderer) renderer = SDL_CreateRenderer(window, -1, SDL_RENDERER_SOFTWARE);
    SDL_Texture* texture = renderer ? SDL_CreateTexture(renderer, SDL_PIXELFORMAT_RGB565,
                                                        SDL_TEXTUREACCESS_STREAMING, kWidth, kHeight)
                                    : nullptr;
    if (texture) {
        // The player's display setting chooses the default answer.
        int selected = PlayerPrefersFullScreen() ? KitAnswerNo : KitAnswerYes;
        while (answer < 0) {
            Draw(text_sjis ? text_sjis : "", selected);
            Surface565& screen = BackBuffer();
            SDL_UpdateTexture(texture, nullptr, screen.pixels, screen.pitch * static_cast<int>(sizeof(uint16_t)));
            SDL_RenderCopy(renderer, texture, nullptr, nullptr);
            SDL_RenderPresent(renderer);
            SDL_Event event;
            if (SDL_WaitEventTimeout(&event, 100)) {
                do answer = Answer(event, selected);
                while (answer < 0 && SDL_PollEvent(&event));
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

}  // namespace kit
