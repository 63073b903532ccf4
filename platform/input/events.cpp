// Input: the event pump shared by the frame loop and the modal loops, and
// the 256-key snapshot of KitGetKeyState, where the keyboard and the game
// pads add up.
#include <SDL.h>

#include <array>
#include <cstring>

#include "platform/headless/headless_drive.h"
#include "platform/input/input.h"
#include "platform/input/pad_keys.h"
#include "platform/input/player_keys.h"
#include "platform/kit_input.h"
#include "platform/kit_internal.h"
#include "platform/video/video.h"

namespace kit {
namespace {

Event KeyEvent(Event::Type type, int key) {
    Event event;
    event.type = type;
    event.key = key;
    return event;
}

void NoteWindowEvent(const SDL_WindowEvent& window) {
    switch (window.event) {
    case SDL_WINDOWEVENT_CLOSE: NoteWindowClosed(); break;
    case SDL_WINDOWEVENT_FOCUS_GAINED: NoteWindowFocus(true); break;
    case SDL_WINDOWEVENT_FOCUS_LOST: NoteWindowFocus(false); break;
    case SDL_WINDOWEVENT_MINIMIZED: NoteWindowMinimised(true); break;
    case SDL_WINDOWEVENT_RESTORED:
    case SDL_WINDOWEVENT_MAXIMIZED: NoteWindowMinimised(false); break;
    case SDL_WINDOWEVENT_SIZE_CHANGED: UpdatePointer(); break;
    case SDL_WINDOWEVENT_EXPOSED: NoteWindowExposed(); break;
#if defined(__EMSCRIPTEN__)
    // A page in a background tab or a minimised browser: the game waits as
    // it does for a minimised window.
    case SDL_WINDOWEVENT_HIDDEN: NoteWindowMinimised(true); break;
    case SDL_WINDOWEVENT_SHOWN: NoteWindowMinimised(false); break;
#endif
    default: break;
    }
}

// Bytes of `text` that fit in `room` without cutting a UTF-8 character: SDL
// sends one character per event while typing, longer texts only from an
// input method.
size_t WholeCharacters(const char* text, size_t room) {
    size_t length = std::strlen(text);
    if (length <= room) return length;
    while (room > 0 && (static_cast<unsigned char>(text[room]) & 0xC0) == 0x80) --room;
    return room;
}

// Translates one SDL event; false for events the kit's users never see.
bool Translate(const SDL_Event& sdl, Event& event) {
    switch (sdl.type) {
    case SDL_QUIT:
        NoteWindowClosed();
        event = Event{};
        event.type = Event::Quit;
        return true;
    case SDL_WINDOWEVENT:
        NoteWindowEvent(sdl.window);
        if (sdl.window.event != SDL_WINDOWEVENT_CLOSE) return false;
        event = Event{};
        event.type = Event::Quit;
        return true;
    case SDL_KEYDOWN:
        // Auto-repeat is not a fresh press: a key still held from the frame
        // loop must not skip a movie or confirm a prompt.
        if (sdl.key.repeat) return false;
        event = KeyEvent(Event::KeyDown, DirectInputKey(sdl.key.keysym.scancode));
        return true;
    case SDL_KEYUP:
        event = KeyEvent(Event::KeyUp, DirectInputKey(sdl.key.keysym.scancode));
        return true;
    case SDL_TEXTINPUT:
        event = Event{};
        event.type = Event::Text;
        std::memcpy(event.text, sdl.text.text, WholeCharacters(sdl.text.text, sizeof event.text - 1));
        return true;
    case SDL_MOUSEMOTION:
        UpdatePointer();
        return false;
    case SDL_MOUSEBUTTONDOWN:
        event = Event{};
        event.type = Event::MouseDown;
        event.key = sdl.button.button;
        event.x = sdl.button.x;
        event.y = sdl.button.y;
        OutputPixelOfWindowPoint(event.x, event.y);
        return true;
    case SDL_JOYDEVICEADDED:
        NotePadAdded(sdl.jdevice.which);
        return false;
    case SDL_JOYDEVICEREMOVED:
        NotePadRemoved(sdl.jdevice.which);
        return false;
    // A pad with a mapping sends both kinds; either stops the movie.
    case SDL_CONTROLLERBUTTONDOWN:
    case SDL_JOYBUTTONDOWN:
        event = Event{};
        event.type = Event::PadDown;
        if (sdl.type == SDL_CONTROLLERBUTTONDOWN) event.pad_button = sdl.cbutton.button;
        return true;
    default:
        return false;
    }
}

// Keys that went down since the last KitGetKeyState, from the keyboard
// (by the key pressed) or a pad button (by the game key it presses). A tap
// shorter than a frame still counts as down for one poll instead of being
// lost between two.
std::array<uint8_t, 256> pressed_since_poll{};
std::array<uint8_t, 256> pad_pressed_since_poll{};

int SDLCALL WatchKeyPresses(void*, SDL_Event* sdl) {
    if (sdl->type == SDL_KEYDOWN && !sdl->key.repeat) {
        if (int code = DirectInputKey(sdl->key.keysym.scancode)) pressed_since_poll[code] = 1;
    }
    if (sdl->type == SDL_CONTROLLERBUTTONDOWN) {
        if (int code = KeyOfPadButton(sdl->cbutton.button)) pad_pressed_since_poll[code] = 1;
    }
    return 1;
}

// Keys held when the player's layer closed: they belong to the layer and
// read as up until they are released.
std::array<bool, 256> held_back{};

// The Enter keys of an Alt+Enter chord still held: [0] Return, [1] the
// keypad's Enter. The chord switches full screen and never reaches the game,
// neither as events (a prompt or the result screen would take it) nor in
// the key snapshot.
std::array<bool, 2> chord_enter_held{};

// An event filter, not a watch: what it refuses never enters the queue, and
// never reaches the watch that latches presses.
int SDLCALL TakeAltEnter(void*, SDL_Event* sdl) {
    if (sdl->type != SDL_KEYDOWN && sdl->type != SDL_KEYUP) return 1;
    const SDL_Scancode scancode = sdl->key.keysym.scancode;
    if (scancode != SDL_SCANCODE_RETURN && scancode != SDL_SCANCODE_KP_ENTER) return 1;
    bool& held = chord_enter_held[scancode == SDL_SCANCODE_KP_ENTER];
    if (sdl->type == SDL_KEYUP) {
        const bool chord = held;
        held = false;
        return chord ? 0 : 1;
    }
    if (!sdl->key.repeat && (sdl->key.keysym.mod & KMOD_ALT)) {
        held = true;
        AskFullScreenToggle();
    }
    return held ? 0 : 1;
}

}  // namespace

void StartKeyWatch() {
    ForgetKeyPresses();
    held_back.fill(false);
    chord_enter_held.fill(false);
    SDL_SetEventFilter(TakeAltEnter, nullptr);
    SDL_AddEventWatch(WatchKeyPresses, nullptr);
}

void StopKeyWatch() {
    SDL_DelEventWatch(WatchKeyPresses, nullptr);
    SDL_SetEventFilter(nullptr, nullptr);
}

void ForgetKeyPresses() {
    pressed_since_poll.fill(0);
    pad_pressed_since_poll.fill(0);
}

void LatchKeyPress(int code) {
    if (code > 0 && code < 256) pressed_since_poll[code] = 1;
}

void HoldBackInputHeldNow() {
    held_back.fill(false);
    if (SDL_WasInit(SDL_INIT_EVENTS)) {
        SDL_PumpEvents();
        int count = 0;
        const Uint8* keys = SDL_GetKeyboardState(&count);
        for (int scancode = 0; scancode < count; ++scancode)
            if (keys[scancode]) held_back[DirectInputKey(scancode)] = true;
        held_back[0] = false;
    }
    HoldBackPadButtonsHeldNow();
}

bool NextEvent(Event& event) {
    if (Headless()) return HeadlessPopEvent(event);
    if (!SDL_WasInit(SDL_INIT_EVENTS)) return false;
    SDL_Event sdl;
    while (SDL_PollEvent(&sdl)) {
        if (Translate(sdl, event)) return true;
    }
    return false;
}

void BeginTextInput() {
    if (!Headless() && SDL_WasInit(SDL_INIT_VIDEO)) SDL_StartTextInput();
}

void EndTextInput() {
    if (!Headless() && SDL_WasInit(SDL_INIT_VIDEO)) SDL_StopTextInput();
}

}  // namespace kit

int KitGetKeyState(char state[256]) {
    if (!state) return -1;
    if (kit::Headless()) {
        kit::HeadlessKeyState(state);
        kit::HeadlessArmTyping();
        return 0;
    }
    std::memset(state, 0, 256);
    if (!SDL_WasInit(SDL_INIT_EVENTS)) return -1;
    // SDL keeps the keyboard's state as events are pumped; the events
    // themselves stay queued for the message pass.
    SDL_PumpEvents();
    int count = 0;
    const Uint8* keys = SDL_GetKeyboardState(&count);
    for (int scancode = 0; scancode < count; ++scancode) {
        if (!keys[scancode]) continue;
        int code = kit::DirectInputKey(scancode);
        if (code) state[code] = static_cast<char>(0x80);
    }
    // Keys still held from the player's layer stay up for the game until released.
    for (int code = 0; code < 256; ++code) {
        if (!kit::held_back[code]) continue;
        if (state[code]) state[code] = 0;
        else kit::held_back[code] = false;
    }
    // SDL counts the chord's Enter as held; the game must not.
    if (kit::chord_enter_held[0]) state[kit::DirectInputKey(SDL_SCANCODE_RETURN)] = 0;
    if (kit::chord_enter_held[1]) state[kit::DirectInputKey(SDL_SCANCODE_KP_ENTER)] = 0;
    for (int code = 0; code < 256; ++code) {
        if (kit::pressed_since_poll[code]) state[code] = static_cast<char>(0x80);
    }
    kit::MapPlayerKeys(state);
    // Pad buttons press the game's keys themselves, after the player's keys.
    for (int code = 0; code < 256; ++code) {
        if (kit::pad_pressed_since_poll[code]) state[code] = static_cast<char>(0x80);
    }
    kit::ForgetKeyPresses();
    kit::PressKeysOfPads(state);
    return 0;
}
