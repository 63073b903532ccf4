// The headless drive: no window and no sound device, a virtual clock, and
// input injected by the runner and the tests.
#include <array>
#include <cstdio>
#include <cstring>
#include <deque>
#include <string>

#include "platform/headless/headless_drive.h"
#include "platform/input/pad_keys.h"
#include "platform/input/player_keys.h"
#include "platform/kit_headless.h"
#include "platform/kit_internal.h"

namespace {

// All state of the drive. Typed text passes through three queues: typed_waiting until the keys are
// polled, typed_armed until a flip takes it, then events, where the pump finds it beside pad
// presses and quit requests.
struct HeadlessDrive {
    bool on = false;
    KitHeadlessOptions options;
    int frame = 0;
    int64_t clock_ms = 0;
    std::array<uint8_t, 256> keys{};
    bool pad_connected = false;   // the one virtual pad
    kit::PadReading pad;
    std::deque<std::string> typed_waiting;   // typed, waiting for the next key poll
    std::deque<std::string> typed_armed;     // delivered one per flip
    std::deque<kit::Event> events;
    bool quit = false;
    // 0 means no limit.
    int modal_flip_limit = 0;
    int flips_since_key_poll = 0;
};
HeadlessDrive drive;

// DirectInput code of the key that types a character on a US layout.
int KeyOfCharacter(unsigned char c) {
    // Indexed by letter. A table is needed because the codes follow the rows of the keyboard, not
    // the alphabet.
    static constexpr unsigned char kLetters[26] = {
        0x1E, 0x30, 0x2E, 0x20, 0x12, 0x21, 0x22, 0x23, 0x17, 0x24, 0x25, 0x26, 0x32,
        0x31, 0x18, 0x19, 0x10, 0x13, 0x1F, 0x14, 0x16, 0x2F, 0x11, 0x2D, 0x15, 0x2C};
    if (c >= 'a' && c <= 'z') return kLetters[c - 'a'];
    if (c >= 'A' && c <= 'Z') return kLetters[c - 'A'];
    // The digit row runs on from 1, so '5' gives 0x06. 0 sits after 9 and is handled below.
    if (c >= '1' && c <= '9') return 0x02 + (c - '1');
    switch (c) {
    // A shifted character gives the same code as the plain one on its key; the Shift key itself is
    // not reported.
    case '0': case ')': return 0x0B;
    case '!': return 0x02;  case '@': return 0x03;  case '#': return 0x04;
    case '$': return 0x05;  case '%': return 0x06;  case '^': return 0x07;
    case '&': return 0x08;  case '*': return 0x09;  case '(': return 0x0A;
    case '-': case '_': return 0x0C;
    case '=': case '+': return 0x0D;
    case '[': case '{': return 0x1A;
    case ']': case '}': return 0x1B;
    case ';': case ':': return 0x27;
    case '\'': case '"': return 0x28;
    case '`': case '~': return 0x29;
    case '\\': case '|': return 0x2B;
    case ',': case '<': return 0x33;
    case '.': case '>': return 0x34;
    case '/': case '?': return 0x35;
    case ' ': return 0x39;
    case '\n': case '\r': return 0x1C;
    case 0x1B: return 0x01;
    case '\b': return 0x0E;
    case '\t': return 0x0F;
    // 0 stands for no key; the keystroke is still delivered, with its text.
    default: return 0;
    }
}

kit::Event KeyEvent(kit::Event::Type type, int key) {
    kit::Event event;
    event.type = type;
    event.key = key;
    return event;
}

}  // namespace

// Starts from a blank drive: clock at 0, no keys held, pad disconnected, queues empty and no flip
// limit. Anything injected before this call is lost.
void KitUseHeadless(const KitHeadlessOptions& options) {
    drive = HeadlessDrive{};
    drive.on = true;
    drive.options = options;
}

bool KitIsHeadless() { return drive.on; }

void KitHeadlessSetFrame(int frame) { drive.frame = frame; }

void KitHeadlessSetKey(int key_code, int down) {
    if (key_code < 0 || key_code > 255) return;
    drive.keys[key_code] = down ? 0x80 : 0;
}

void KitHeadlessConnectPad() { drive.pad_connected = true; }

// Does nothing until KitHeadlessConnectPad has been called. Holding a button down again queues no
// second event.
void KitHeadlessSetPadButton(int button, int down) {
    if (!drive.pad_connected || button < 0 || button >= KitPadButtonCount) return;
    // A fresh press is also an event, as a real pad's is: it stops the movie.
    if (down && !drive.pad.buttons[button]) {
        kit::Event event;
        event.type = kit::Event::PadDown;
        drive.events.push_back(event);
    }
    drive.pad.buttons[button] = down != 0;
}

void KitHeadlessSetPadAxis(int axis, int value) {
    if (!drive.pad_connected || axis < 0 || axis >= KitPadAxisCount) return;
    drive.pad.axes[axis] = value < -32768 ? -32768 : value > 32767 ? 32767 : value;
}

// Only queues the text. Nothing arrives until HeadlessArmTyping has run, and then one keystroke
// per HeadlessDeliverKeystroke.
void KitHeadlessTypeText(const char* keystrokes) {
    if (!keystrokes) return;
    const unsigned char* p = reinterpret_cast<const unsigned char*>(keystrokes);
    while (*p) {
        // A multi-byte UTF-8 character is one keystroke.
        size_t length = 1;
        if (*p >= 0xC0) {
            while (length < 4 && (p[length] & 0xC0) == 0x80) ++length;
        }
        // The scan above cannot run past the terminator, since 0 is not a continuation byte. The
        // bytes C3 A9 go in as one string of two bytes.
        drive.typed_waiting.emplace_back(reinterpret_cast<const char*>(p), length);
        p += length;
    }
}

// The flag stays set until the drive is chosen again, while the event is taken from the queue
// once.
void KitHeadlessRequestQuit() {
    drive.quit = true;
    kit::Event event;
    event.type = kit::Event::Quit;
    drive.events.push_back(event);
}

void KitHeadlessSetModalFlipLimit(int flips) { drive.modal_flip_limit = flips > 0 ? flips : 0; }

namespace kit {

bool Headless() { return drive.on; }
FILE* HeadlessSoundLog() { return drive.on ? drive.options.sound_log : nullptr; }
const char* HeadlessAudioOut() { return drive.on ? drive.options.audio_out : nullptr; }
int HeadlessFrame() { return drive.frame; }
int HeadlessAnswer() { return drive.options.answer; }

int64_t HeadlessClockMs() { return drive.clock_ms; }
// Moves the clock forward only; zero and negative steps are ignored. SetHeadlessClock can put it
// anywhere.
void AdvanceHeadlessClock(int ms) {
    if (ms > 0) drive.clock_ms += ms;
}
void SetHeadlessClock(int64_t ms) { drive.clock_ms = ms; }

// Works on the caller's copy, so the injected keys stay as they were set. The pad's keys are added
// last and therefore do not pass through MapPlayerKeys.
void HeadlessKeyState(char state[256]) {
    std::memcpy(state, drive.keys.data(), drive.keys.size());
    MapPlayerKeys(state);
    if (drive.pad_connected) PressPadKeys(drive.pad, state);
}

// Besides arming the text, a poll restarts the flip count that detects a modal loop. Text typed
// after this poll waits for the next one.
void HeadlessArmTyping() {
    drive.flips_since_key_poll = 0;
    while (!drive.typed_waiting.empty()) {
        drive.typed_armed.push_back(std::move(drive.typed_waiting.front()));
        drive.typed_waiting.pop_front();
    }
}

// Each flip first counts towards the modal limit, then delivers at most one keystroke as KeyDown,
// Text where it has any, and KeyUp, all queued together in that order.
void HeadlessDeliverKeystroke() {
    // The frame loop polls the keys once per flip; only a modal loop flips
    // on and on without polling them.
    if (++drive.flips_since_key_poll > drive.modal_flip_limit && drive.modal_flip_limit > 0 && !drive.quit) {
        std::fprintf(stderr, "tessel-headless: a modal loop ran %d flips in frame %d; closing the window\n",
                     drive.modal_flip_limit, drive.frame);
        KitHeadlessRequestQuit();
    }
    if (drive.typed_armed.empty()) return;
    std::string keystroke = std::move(drive.typed_armed.front());
    drive.typed_armed.pop_front();
    unsigned char first = static_cast<unsigned char>(keystroke[0]);
    // A multi-byte character has no key in the table, so its key events carry 0.
    int key = keystroke.size() == 1 ? KeyOfCharacter(first) : 0;
    drive.events.push_back(KeyEvent(Event::KeyDown, key));
    // Control keys (Return, Escape, Backspace, Tab) type no character.
    if (first >= 0x20 && first != 0x7F) {
        Event text;
        text.type = Event::Text;
        // A keystroke is one to four bytes, as KitHeadlessTypeText cut it.
        std::memcpy(text.text, keystroke.data(), keystroke.size());
        drive.events.push_back(text);
    }
    drive.events.push_back(KeyEvent(Event::KeyUp, key));
}

// Events leave in the order they were queued. event is left untouched when the queue is empty.
bool HeadlessPopEvent(Event& event) {
    if (drive.events.empty()) return false;
    event = drive.events.front();
    drive.events.pop_front();
    return true;
}

bool HeadlessQuitRequested() { return drive.quit; }

}  // namespace kit
