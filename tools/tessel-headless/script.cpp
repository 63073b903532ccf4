// The input script: "FRAME down|up|tap KEY", "FRAME type TEXT",
// "FRAME pad down|up|tap BUTTON" and "FRAME pad axis STICK VALUE" lines.
#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "platform/kit_pad.h"
#include "runner.h"

namespace {

struct KeyName { const char* name; int code; };
// Names are in upper case because KeyCodeOfName raises its input before comparing.
constexpr KeyName kKeyNames[] = {
    {"ESCAPE", 0x01}, {"BACK", 0x0E}, {"TAB", 0x0F}, {"RETURN", 0x1C},
    {"LSHIFT", 0x2A}, {"RSHIFT", 0x36}, {"SPACE", 0x39},
    {"F1", 0x3B}, {"F2", 0x3C}, {"F3", 0x3D}, {"F4", 0x3E}, {"F5", 0x3F}, {"F6", 0x40},
    {"F7", 0x41}, {"F8", 0x42}, {"F9", 0x43}, {"F10", 0x44}, {"F11", 0x57}, {"F12", 0x58},
    {"UP", 0xC8}, {"LEFT", 0xCB}, {"RIGHT", 0xCD}, {"DOWN", 0xD0},
};
// SDL's game-controller names of the pad's buttons and stick axes.
struct PadName { const char* name; int number; };
// Names are in lower case to match PadNumber, which lowers its input first.
constexpr PadName kPadButtons[] = {
    {"a", KitPadA}, {"b", KitPadB}, {"x", KitPadX}, {"y", KitPadY}, {"back", KitPadBack},
    {"start", KitPadStart}, {"leftshoulder", KitPadLeftShoulder}, {"rightshoulder", KitPadRightShoulder},
    {"dpup", KitPadUp}, {"dpdown", KitPadDown}, {"dpleft", KitPadLeft}, {"dpright", KitPadRight},
};
constexpr PadName kPadAxes[] = {{"leftx", KitPadLeftX}, {"lefty", KitPadLeftY}};

// Takes the table by reference so that its length is deduced, and the name by value so that the
// caller's text, used in error messages, keeps its case. Gives -1 for an unknown name.
template <size_t N>
int PadNumber(const PadName (&names)[N], std::string name) {
    std::transform(name.begin(), name.end(), name.begin(), [](unsigned char c) { return std::tolower(c); });
    for (const PadName& pad : names)
        if (name == pad.name) return pad.number;
    return -1;
}

// Indexed by letter - 'A'. The codes do not follow the alphabet, so they cannot be computed from
// the letter.
constexpr unsigned char kLetterCodes[26] = {
    0x1E, 0x30, 0x2E, 0x20, 0x12, 0x21, 0x22, 0x23, 0x17, 0x24, 0x25, 0x26, 0x32,
    0x31, 0x18, 0x19, 0x10, 0x13, 0x1F, 0x14, 0x16, 0x2F, 0x11, 0x2D, 0x15, 0x2C};

// "\n" Return, "\e" Escape, "\b" Backspace, "\\" a backslash.
bool Unescape(const std::string& text, std::string& out) {
    out.clear();
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '\\') {
            out += text[i];
            continue;
        }
        // Steps onto the character after the backslash; a backslash that ends the text has none
        // and is an error. On failure `out` may hold part of the text.
        if (++i == text.size()) return false;
        switch (text[i]) {
        case 'n': out += '\n'; break;
        case 'e': out += '\x1b'; break;
        case 'b': out += '\b'; break;
        case '\\': out += '\\'; break;
        default: return false;
        }
    }
    return true;
}

}  // namespace

// Ignores case and tries a hex code first, then a single letter, then the table. "0x39" and
// "space" both give 0x39.
int KeyCodeOfName(const std::string& name) {
    std::string upper = name;
    // The lambda takes unsigned char because toupper is undefined for negative char values.
    std::transform(upper.begin(), upper.end(), upper.begin(), [](unsigned char c) { return std::toupper(c); });
    // A bare "0x" is too short to count as a hex code; it falls through to the names and gives -1.
    if (upper.size() > 2 && upper.rfind("0X", 0) == 0) {
        errno = 0;
        char* end = nullptr;
        long code = std::strtol(upper.c_str() + 2, &end, 16);
        if (errno != 0 || *end != '\0' || code < 0 || code > 255) return -1;
        return static_cast<int>(code);
    }
    if (upper.size() == 1 && upper[0] >= 'A' && upper[0] <= 'Z') return kLetterCodes[upper[0] - 'A'];
    for (const KeyName& key : kKeyNames)
        if (upper == key.name) return key.code;
    return -1;
}

// Reads one event per line, or two for a tap, and stops at the first bad line. Events from the
// lines before it remain in `events`, so the result is usable only when true is returned.
bool ParseScript(const std::string& path, std::vector<ScriptEvent>& events, std::string& error) {
    std::ifstream in(path);
    if (!in) {
        error = "cannot read the script " + path;
        return false;
    }
    std::string line;
    int number = 0;
    while (std::getline(in, line)) {
        ++number;
        // getline removes only the '\n', so a script with CRLF line ends would otherwise carry
        // '\r' into typed text.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        // Puts the file, the line number and the line itself around the reason, and returns false
        // so that callers can return it directly.
        auto fail = [&](const std::string& why) {
            error = path + ":" + std::to_string(number) + ": " + why + ": " + line;
            return false;
        };
        size_t first = line.find_first_not_of(" \t");
        if (first == std::string::npos || line[first] == '#') continue;

        std::istringstream words(line);
        std::string frame_text, verb;
        words >> frame_text >> verb;
        char* end = nullptr;
        errno = 0;
        long frame = std::strtol(frame_text.c_str(), &end, 10);
        // The upper limit also leaves room in an int for the frame + 1 that a tap uses.
        if (frame_text.empty() || *end != '\0' || errno != 0 || frame < 1 || frame > 2000000000L)
            return fail("bad frame number");

        if (verb == "type") {
            // The text is the rest of the line after one separating space.
            size_t at = line.find("type", line.find(frame_text) + frame_text.size()) + 4;
            // The text comes from the raw line because reading words would lose its spacing. `at`
            // stands just past "type" and one more character is skipped, so "12 type  hi" with two
            // spaces types " hi".
            std::string raw = at < line.size() ? line.substr(at + 1) : std::string();
            std::string text;
            if (raw.empty() || !Unescape(raw, text)) return fail("bad text");
            events.push_back({ScriptEvent::Type, static_cast<int>(frame), 0, text});
            continue;
        }
        const int at = static_cast<int>(frame);
        std::string name, extra;
        if (verb == "pad") {
            std::string action;
            words >> action >> name;
            if (action == "axis") {
                const int axis = PadNumber(kPadAxes, name);
                if (axis < 0) return fail("unknown stick axis '" + name + "'");
                std::string value_text;
                words >> value_text;
                errno = 0;
                long value = std::strtol(value_text.c_str(), &end, 10);
                if (value_text.empty() || *end != '\0' || errno != 0 || value < -32768 || value > 32767)
                    return fail("bad stick value (-32768 to 32767)");
                // Succeeds only if a word is left over, so trailing text is an error and not
                // silently ignored.
                if (words >> extra) return fail("unexpected words");
                events.push_back({ScriptEvent::PadAxis, at, axis, {}, static_cast<int>(value)});
                continue;
            }
            if (words >> extra) return fail("unexpected words");
            const int button = PadNumber(kPadButtons, name);
            if (button < 0) return fail("unknown pad button '" + name + "'");
            if (action == "down") {
                events.push_back({ScriptEvent::PadDown, at, button, {}});
            } else if (action == "up") {
                events.push_back({ScriptEvent::PadUp, at, button, {}});
            } else if (action == "tap") {
                // A tap is held for one frame: "10 pad tap a" presses at frame 10 and releases at
                // frame 11.
                events.push_back({ScriptEvent::PadDown, at, button, {}});
                events.push_back({ScriptEvent::PadUp, at + 1, button, {}});
            } else {
                return fail("unknown pad action '" + action + "'");
            }
            continue;
        }
        // A missing key leaves `name` empty, which no key matches, so it is reported as an unknown
        // key. The key is checked before the verb, so a line with both wrong reports the key.
        words >> name;
        if (words >> extra) return fail("unexpected words");
        int key = KeyCodeOfName(name);
        if (key < 0) return fail("unknown key '" + name + "'");
        if (verb == "down") {
            events.push_back({ScriptEvent::Down, at, key, {}});
        } else if (verb == "up") {
            events.push_back({ScriptEvent::Up, at, key, {}});
        } else if (verb == "tap") {
            events.push_back({ScriptEvent::Down, at, key, {}});
            events.push_back({ScriptEvent::Up, at + 1, key, {}});
        } else {
            return fail("unknown action '" + verb + "'");
        }
    }
    // ApplyScript walks the list once and needs rising frames, but lines may come in any order and
    // a tap adds an event for the next frame. "5 tap A" followed by "5 down B" is stored as 5, 6,
    // 5 and sorted to 5, 5, 6. The stable sort keeps events of one frame in script order, which
    // decides the final state when a key goes both down and up.
    std::stable_sort(events.begin(), events.end(),
                     [](const ScriptEvent& a, const ScriptEvent& b) { return a.frame < b.frame; });
    return true;
}

// Looks through the whole script, so main can connect the pad before the first frame even if it is
// first used much later.
bool ScriptUsesPad(const std::vector<ScriptEvent>& events) {
    return std::any_of(events.begin(), events.end(), [](const ScriptEvent& event) {
        return event.kind == ScriptEvent::PadDown || event.kind == ScriptEvent::PadUp ||
               event.kind == ScriptEvent::PadAxis;
    });
}
