// The player's settings and settings.ini: plain `key = value` lines under
// [sound], [display], [language] and [controls].
#include "platform/layer/settings.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "archive/plain_file_ops.h"
#include "platform/kit_game_folder.h"
#include "platform/kit_pad.h"
#include "platform/kit_language.h"
#include "platform/language/language.h"

namespace kit {

// The keys the game reads (Parts' key table), in the order the page lists them.
const std::array<KeyAction, kKeyActionCount> kKeyActions = {{
    {"left", 0xCB, KitTextSource("Paddle left (battle: top paddle)")},
    {"right", 0xCD, KitTextSource("Paddle right (battle: top paddle)")},
    {"left_2", 0x2C, KitTextSource("Paddle left (battle: bottom paddle)")},
    {"right_2", 0x2D, KitTextSource("Paddle right (battle: bottom paddle)")},
    {"slow", 0x2A, KitTextSource("Slow paddle (battle: bottom paddle)")},
    {"slow_2", 0x36, KitTextSource("Slow paddle (battle: top paddle)")},
    {"serve_left", 0x1E, KitTextSource("Serve to the upper left")},
    {"serve_right", 0x1F, KitTextSource("Serve to the upper right")},
    {"start", 0x39, KitTextSource("Start a match, pause")},
    {"leave", 0x0E, KitTextSource("Leave the match")},
    {"result", 0x1C, KitTextSource("Leave the result")},
    {"restart", 0x58, KitTextSource("Restart the match")},
    {"clear_blocks", 0x3D, KitTextSource("Clear every block")},
    {"speed", 0x3B, KitTextSource("Title: enter the ball speed")},
    {"cpu_level", 0x3C, KitTextSource("Title: enter the CPU level")},
    {"console", 0x3E, KitTextSource("Title: option console")},
    {"clear_modes", 0x3F, KitTextSource("Title: clear all modes")},
    {"screenshot", 0x57, KitTextSource("Screenshot")},
    {"quit", 0x01, KitTextSource("Quit (hold)")},
}};

// The pad's keys as the kit has always pressed them (input/pad_keys.cpp).
const std::array<PadAction, kPadActionCount> kPadActions = {{
    {"pad_left", 0xCB, KitPadLeft, KitTextSource("Paddle left")},
    {"pad_right", 0xCD, KitPadRight, KitTextSource("Paddle right")},
    {"pad_serve_left", 0x1E, KitPadA, KitTextSource("Serve to the upper left")},
    {"pad_serve_right", 0x1F, KitPadB, KitTextSource("Serve to the upper right")},
    {"pad_slow", 0x2A, KitPadLeftShoulder, KitTextSource("Slow paddle")},
    {"pad_slow_2", 0x2A, KitPadRightShoulder, KitTextSource("Slow paddle (second button)")},
    {"pad_start", 0x39, KitPadStart, KitTextSource("Start a match, pause")},
    {"pad_leave", 0x0E, KitPadBack, KitTextSource("Leave the match")},
    {"pad_result", 0x1C, KitPadY, KitTextSource("Leave the result")},
}};

namespace {

// DirectInput codes. KeyName still has names for both, so "F10" or "Tab" in the file resolves to a
// code, and it takes ReservedKey to refuse it.
constexpr int kF10 = 0x44, kTab = 0x0F;
// A settings file is a few hundred bytes; anything far larger is not one.
constexpr size_t kLargestFile = 64 * 1024;

// The name is what KeyOfName matches against the file, so changing one makes files that hold the
// old word lose that setting. The label is display text and may change freely.
struct KeyNaming {
    int key;
    const char* name;    // in settings.ini
    const char* label;   // on the pages
};

// Holds keys that the computed cases of KeyName (letters, digits, function keys) don't cover.
// KeyLabel searches this table as well, for the label.
constexpr KeyNaming kKeyNames[] = {
    {0x01, "ESCAPE", KitTextSource("Escape")}, {0x0E, "BACK", KitTextSource("Backspace")}, {0x0F, "TAB", "Tab"},
    {0x1C, "RETURN", KitTextSource("Return")}, {0x1D, "LCTRL", KitTextSource("Left Ctrl")}, {0x2A, "LSHIFT", KitTextSource("Left Shift")},
    {0x36, "RSHIFT", KitTextSource("Right Shift")}, {0x38, "LALT", KitTextSource("Left Alt")}, {0x39, "SPACE", KitTextSource("Space")},
    {0x3A, "CAPSLOCK", KitTextSource("Caps Lock")}, {0x9C, "ENTER", KitTextSource("Keypad Enter")}, {0x9D, "RCTRL", KitTextSource("Right Ctrl")},
    {0xB8, "RALT", KitTextSource("Right Alt")}, {0xC7, "HOME", KitTextSource("Home")}, {0xC8, "UP", KitTextSource("Up arrow")},
    {0xC9, "PGUP", KitTextSource("Page Up")}, {0xCB, "LEFT", KitTextSource("Left arrow")}, {0xCD, "RIGHT", KitTextSource("Right arrow")},
    {0xCF, "END", "End"}, {0xD0, "DOWN", KitTextSource("Down arrow")}, {0xD1, "PGDN", KitTextSource("Page Down")},
    {0xD2, "INSERT", KitTextSource("Insert")}, {0xD3, "DELETE", KitTextSource("Delete")},
    {0x0C, "MINUS", "-"}, {0x0D, "EQUALS", "="}, {0x1A, "LBRACKET", "["}, {0x1B, "RBRACKET", "]"},
    {0x27, "SEMICOLON", ";"}, {0x28, "APOSTROPHE", "'"}, {0x29, "GRAVE", "`"}, {0x2B, "BACKSLASH", "\\"},
    {0x33, "COMMA", ","}, {0x34, "PERIOD", "."}, {0x35, "SLASH", "/"},
};

// DirectInput codes of the letters A to Z and the digits 1 to 0.
constexpr unsigned char kLetterKeys[26] = {0x1E, 0x30, 0x2E, 0x20, 0x12, 0x21, 0x22, 0x23, 0x17,
                                           0x24, 0x25, 0x26, 0x32, 0x31, 0x18, 0x19, 0x10, 0x13,
                                           0x1F, 0x14, 0x16, 0x2F, 0x11, 0x2D, 0x15, 0x2C};

// Indexed by the button's number, so the order must follow the KitPad button constants. An entry
// short of KitPadButtonCount would be a null pointer, which PadButtonOfName would then compare.
const char* const kPadButtonNames[KitPadButtonCount] = {
    "a", "b", "x", "y", "back", "guide", "start", "leftstick", "rightstick",
    "leftshoulder", "rightshoulder", "dpup", "dpdown", "dpleft", "dpright"};
// Same index as kPadButtonNames: the two must be kept in step, or the page would show another
// button than the file names.
const char* const kPadButtonLabels[KitPadButtonCount] = {
    "A", "B", "X", "Y", KitTextSource("Back"), KitTextSource("Guide"), KitTextSource("Start"),
    KitTextSource("L stick"), KitTextSource("R stick"), KitTextSource("L shoulder"), KitTextSource("R shoulder"),
    KitTextSource("D-pad up"), KitTextSource("D-pad down"), KitTextSource("D-pad left"), KitTextSource("D-pad right")};

// Compares without regard to ASCII case.
bool SameLetters(std::string_view a, std::string_view b) {
    // The sizes come first because std::equal reads as many characters of b as a has. The casts
    // keep negative char values away from tolower, where they would be undefined behaviour.
    return a.size() == b.size() &&
           std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) { return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y)); });
}

// The result is a view into the caller's text and lives no longer than it. The carriage return
// counts as blank so that files with CRLF line ends parse; the newline itself is already cut off
// by ParseSettings.
std::string_view Trim(std::string_view text) {
    const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r'; };
    while (!text.empty() && blank(text.front())) text.remove_prefix(1);
    while (!text.empty() && blank(text.back())) text.remove_suffix(1);
    return text;
}

// Takes plain digits alone: "7" and "007" both give 7, while "101", "-5" and "50%" are refused. On
// refusal `percent` keeps its old value, which is how a bad line leaves the default standing.
bool ParsePercent(std::string_view text, int& percent) {
    // Three digits at most bounds the value to 999, so the sum below can't overflow however long
    // the text is.
    if (text.empty() || text.size() > 3) return false;
    int value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return false;
        value = value * 10 + (c - '0');
    }
    if (value > 100) return false;
    percent = value;
    return true;
}

// As with ParsePercent, `value` is written only when the word is understood.
bool ParseBool(std::string_view text, bool& value) {
    if (SameLetters(text, "yes") || SameLetters(text, "on") || SameLetters(text, "true") || text == "1") {
        value = true;
        return true;
    }
    if (SameLetters(text, "no") || SameLetters(text, "off") || SameLetters(text, "false") || text == "0") {
        value = false;
        return true;
    }
    return false;
}

// One `key = value` line of a section; false when it is not understood.
bool ApplyLine(std::string_view section, std::string_view key, std::string_view value, PlayerSettings& settings) {
    // Section and key names must match exactly, but the words given as values ignore case. Each
    // branch writes its setting only after the value has been understood.
    if (section == "sound") {
        if (key == "music") return ParsePercent(value, settings.music);
        if (key == "effects") return ParsePercent(value, settings.effects);
        if (key == "mute") return ParseBool(value, settings.mute);
        return false;
    }
    if (section == "display") {
        if (key == "mode") {
            if (SameLetters(value, "window")) settings.full_screen = false;
            else if (SameLetters(value, "fullscreen")) settings.full_screen = true;
            else return false;
            return true;
        }
        if (key == "scaling") {
            if (SameLetters(value, "fill")) settings.whole_multiples = false;
            else if (SameLetters(value, "whole")) settings.whole_multiples = true;
            else return false;
            return true;
        }
        return false;
    }
    if (section == "language") {
        if (key != "ui") return false;
        // These words must stay the ones LanguageCode returns, or a saved language would not be
        // read back.
        if (SameLetters(value, "auto")) settings.language = LanguageChoice::Automatic;
        else if (SameLetters(value, "en")) settings.language = LanguageChoice::English;
        else if (SameLetters(value, "ja")) settings.language = LanguageChoice::Japanese;
        else return false;
        return true;
    }
    // Keyboard and pad actions share this section, so a key not found in the first table is looked
    // up in the second. Their names must therefore stay distinct.
    if (section == "controls") {
        for (int i = 0; i < kKeyActionCount; ++i) {
            if (key != kKeyActions[i].name) continue;
            const int code = KeyOfName(value);
            // KeyOfName gives 0 for an unknown name.
            if (code == 0 || ReservedKey(code)) return false;
            // Stored directly, without AssignKey's exchange, so two actions may hold one key for a
            // while. With "left = RIGHT" both left and right have 0xCD until a later "right =
            // LEFT" sets the second to 0xCB. ParseSettings looks for clashes once all lines are
            // in.
            settings.keys[i] = code;
            return true;
        }
        for (int i = 0; i < kPadActionCount; ++i) {
            if (key != kPadActions[i].name) continue;
            const int button = PadButtonOfName(value);
            // The guide button can't be chosen here, just as AssignPadButton refuses it.
            if (button < 0 || button == KitPadGuide) return false;
            settings.pad_buttons[i] = button;
            return true;
        }
    }
    return false;
}

template <size_t N>
bool AllDifferent(const std::array<int, N>& values) {
    // Starting j after i compares each pair once and no entry with itself; for the 19 keys that is
    // 171 comparisons at most.
    for (size_t i = 0; i < N; ++i)
        for (size_t j = i + 1; j < N; ++j)
            if (values[i] == values[j]) return false;
    return true;
}

}  // namespace

// Both ways of setting a player's key ask this: ApplyLine for the file and AssignKey for a change
// by index.
bool ReservedKey(int key) { return key == kF10 || key == kTab; }

// The two arrays have no initialisers in the class, so without these calls a new object would hold
// indeterminate keys and buttons. ParseSettings and ReadSettingsFile rely on a fresh object being
// the complete defaults.
PlayerSettings::PlayerSettings() {
    ResetKeys();
    ResetPadButtons();
}

// The default is the very key the game reads for the action. The table's codes are all different
// and none is reserved, so a reset restores a valid set; a new entry must keep to that.
void PlayerSettings::ResetKeys() {
    for (int i = 0; i < kKeyActionCount; ++i) keys[i] = kKeyActions[i].game_key;
}

// The default buttons must all differ, though the game keys behind them need not: both slow
// buttons press 0x2A.
void PlayerSettings::ResetPadButtons() {
    for (int i = 0; i < kPadActionCount; ++i) pad_buttons[i] = kPadActions[i].default_button;
}

// An index or key out of range, or a reserved key, is ignored without a sign to the caller.
void PlayerSettings::AssignKey(int index, int key) {
    if (index < 0 || index >= kKeyActionCount || key <= 0 || key > 255 || ReservedKey(key)) return;
    // This must run before keys[index] is overwritten, as it hands out the old key. From the
    // defaults, AssignKey(0, 0xCD) first gives "right" the 0xCB of "left", then "left" gets 0xCD.
    // Assigning an action the key it already has changes nothing.
    for (int& other : keys)
        if (other == key) other = keys[index];
    keys[index] = key;
}

// The same exchange as AssignKey, with the guide button refused. Button 0 is valid here, whereas
// key 0 is not.
void PlayerSettings::AssignPadButton(int index, int button) {
    if (index < 0 || index >= kPadActionCount || button < 0 || button >= KitPadButtonCount || button == KitPadGuide)
        return;
    for (int& other : pad_buttons)
        if (other == button) other = pad_buttons[index];
    pad_buttons[index] = button;
}

// A value outside the enumeration also gives "auto", so the file receives a word that ApplyLine
// accepts.
const char* LanguageCode(LanguageChoice language) {
    switch (language) {
    case LanguageChoice::English: return "en";
    case LanguageChoice::Japanese: return "ja";
    default: return "auto";
    }
}

// The sections, keys and words written here must be those ApplyLine reads. The text is built from
// the settings alone, so a player's own comments and unknown lines do not survive a save.
std::string FormatSettings(const PlayerSettings& settings) {
    std::string text = "# Tessel's settings, written by the game when one changes; see tessel(6).\n";
    text += "[sound]\n";
    text += "music = " + std::to_string(settings.music) + "\n";
    text += "effects = " + std::to_string(settings.effects) + "\n";
    text += std::string("mute = ") + (settings.mute ? "yes" : "no") + "\n";
    text += "\n[display]\n";
    text += std::string("mode = ") + (settings.full_screen ? "fullscreen" : "window") + "\n";
    text += std::string("scaling = ") + (settings.whole_multiples ? "whole" : "fill") + "\n";
    text += "\n[language]\n";
    text += std::string("ui = ") + LanguageCode(settings.language) + "\n";
    text += "\n[controls]\n";
    // A key without a name is written as 0xNN, which KeyOfName turns back into the same code.
    for (int i = 0; i < kKeyActionCount; ++i)
        text += std::string(kKeyActions[i].name) + " = " + KeyName(settings.keys[i]) + "\n";
    for (int i = 0; i < kPadActionCount; ++i)
        text += std::string(kPadActions[i].name) + " = " + PadButtonName(settings.pad_buttons[i]) + "\n";
    return text;
}

ParsedSettings ParseSettings(std::string_view text) {
    ParsedSettings parsed;
    // Every problem is counted but only the first is described, so a badly broken file still
    // yields one short log line.
    auto problem = [&](int line, std::string_view what) {
        if (parsed.problems++ == 0) {
            // Only printable bytes go into the log line, and not too many.
            std::string shown;
            // Bytes from 0x80 up pass unchanged, so text outside ASCII is not turned into question
            // marks.
            for (char c : what.substr(0, 60)) shown += (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) ? '?' : c;
            parsed.first_problem = FormatText(KitText("line %d: \"%s\""), line, shown.c_str());
        }
    };
    std::string section;
    int line_number = 0;
    while (!text.empty()) {
        const size_t end = text.find('\n');
        const std::string_view raw = text.substr(0, end);
        // Without a final newline the rest of the text is the last line, and clearing it ends the
        // loop. Otherwise the newline goes too: for "a\nb", end is 1 and two bytes are removed.
        text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
        // Counted before blank lines and comments are skipped, so that the number matches what an
        // editor shows.
        ++line_number;
        const std::string_view line = Trim(raw);
        if (line.empty() || line.front() == '#' || line.front() == ';') continue;
        if (line.front() == '[') {
            // Cleared first so that lines under a broken or unknown header aren't applied to the
            // section before it. They count as problems themselves: "[sond]" with three settings
            // below it makes four.
            section.clear();
            // The line begins with '[', so one that ends in ']' has at least two characters and
            // the subtraction can't wrap.
            if (line.back() == ']') section = std::string(Trim(line.substr(1, line.size() - 2)));
            if (section != "sound" && section != "display" && section != "language" && section != "controls") {
                problem(line_number, line);
                section.clear();
            }
            continue;
        }
        // The first equals sign divides the line; a further one belongs to the value. When a key
        // occurs twice, the later usable line wins.
        const size_t equals = line.find('=');
        if (section.empty() || equals == std::string_view::npos ||
            !ApplyLine(section, Trim(line.substr(0, equals)), Trim(line.substr(equals + 1)), parsed.settings))
            problem(line_number, line);
    }
    // Two actions on one key would both act at once: the keys (or buttons)
    // go back to the defaults together.
    if (!AllDifferent(parsed.settings.keys)) {
        // One line can clash with a default: "left = SPACE" alone collides with "start", which has
        // 0x39. That is why the check waits for the end, and why the whole set is reset instead of
        // one entry. Pad buttons and the other settings are kept.
        parsed.settings.ResetKeys();
        // A clash belongs to a pair of actions and not to one line, so the number passed is that
        // of the last line read.
        problem(line_number, "two actions have the same key");
    }
    if (!AllDifferent(parsed.settings.pad_buttons)) {
        parsed.settings.ResetPadButtons();
        problem(line_number, "two pad actions have the same button");
    }
    return parsed;
}

// The inverse of KeyOfName, which searches through this function; the two agree as long as each
// code gets a name of its own.
std::string KeyName(int key) {
    for (int i = 0; i < 26; ++i)
        if (kLetterKeys[i] == key) return std::string(1, static_cast<char>('A' + i));
    // The digit row runs 1 to 9 and then 0: 0x05 gives '4' and 0x0B gives '0'.
    if (key >= 0x02 && key <= 0x0B) return std::string(1, static_cast<char>(key == 0x0B ? '0' : '1' + (key - 0x02)));
    // F1 to F10 are consecutive, so 0x3D gives F3. F11 and F12 lie apart from them and need their
    // own lines.
    if (key >= 0x3B && key <= 0x44) return "F" + std::to_string(key - 0x3B + 1);
    if (key == 0x57) return "F11";
    if (key == 0x58) return "F12";
    for (const KeyNaming& naming : kKeyNames)
        if (naming.key == key) return naming.name;
    char hex[8];
    // The mask keeps it to two digits, the one hexadecimal form KeyOfName accepts.
    std::snprintf(hex, sizeof hex, "0x%02X", key & 0xFF);
    return hex;
}

int KeyOfName(std::string_view name) {
    // A single character means a letter or digit. Punctuation keys go by their words, so "-" gives
    // 0 while "MINUS" is found below.
    if (name.size() == 1) {
        const char c = static_cast<char>(std::toupper(static_cast<unsigned char>(name[0])));
        if (c >= 'A' && c <= 'Z') return kLetterKeys[c - 'A'];
        if (c >= '1' && c <= '9') return 0x02 + (c - '1');
        if (c == '0') return 0x0B;
        return 0;
    }
    if (name.size() == 4 && name[0] == '0' && (name[1] == 'x' || name[1] == 'X')) {
        char digits[3] = {name[2], name[3], 0};
        char* end = nullptr;
        const long value = std::strtol(digits, &end, 16);
        // strtol alone would accept a sign or a leading blank, as in "0x+5", so the first
        // character is tested as well. The end pointer shows that both characters were used.
        // "0x00" comes out as 0, which callers take for no key.
        return end == digits + 2 && std::isxdigit(static_cast<unsigned char>(digits[0])) ? static_cast<int>(value) : 0;
    }
    // Trying the codes through KeyName saves a second table and makes the names case-insensitive.
    // Code 0 is left out because it means none.
    for (int key = 1; key < 256; ++key)
        if (SameLetters(KeyName(key), name)) return key;
    return 0;
}

// "none" is not in the table, so PadButtonOfName would answer -1 for it and ApplyLine would refuse
// the line.
const char* PadButtonName(int button) {
    return button >= 0 && button < KitPadButtonCount ? kPadButtonNames[button] : "none";
}

int PadButtonOfName(std::string_view name) {
    for (int button = 0; button < KitPadButtonCount; ++button)
        if (SameLetters(name, kPadButtonNames[button])) return button;
    return -1;
}

// The table comes first because KeyName would return the file's word: 0xC9 shows as "Page Up"
// here, not "PGUP". Letters, digits and function keys have no entry and fall through to their
// names.
std::string KeyLabel(int key) {
    for (const KeyNaming& naming : kKeyNames)
        if (naming.key == key) return naming.label;
    return KeyName(key);
}

const char* PadButtonLabel(int button) {
    return button >= 0 && button < KitPadButtonCount ? kPadButtonLabels[button] : "";
}

std::string SettingsPath() {
    if (!KitPlaysInstalled()) return "settings.ini";
    // The base directory specification ignores a relative path.
    const char* config_home = std::getenv("XDG_CONFIG_HOME");
    // An unset, empty or relative value falls through to HOME.
    if (config_home && config_home[0] == '/') return std::string(config_home) + "/tessel/settings.ini";
    const char* home = std::getenv("HOME");
    if (home && home[0]) return std::string(home) + "/.config/tessel/settings.ini";
    return "settings.ini";
}

SettingsFile ReadSettingsFile(const std::string& path, PlayerSettings& settings, std::string& log_line) {
    // Set before anything can fail, so each early return below leaves the caller with the complete
    // defaults.
    settings = PlayerSettings();
    log_line.clear();
    std::FILE* file = OpenRegularForReading(path.c_str());
    if (!file) {
        // Taken at once, since the file system query below may change errno. Zero is reported as
        // "not a regular file".
        const int why = errno;
        // With an error code the query reports failure without throwing. It looks at the link
        // itself, so a symbolic link whose target is gone counts as present and is reported, not
        // treated as missing.
        std::error_code ignored;
        // No file is a player who has changed nothing yet: nothing to say.
        if (!std::filesystem::exists(std::filesystem::symlink_status(path, ignored))) return SettingsFile::Missing;
        log_line = FormatText(KitText("cannot read the settings file %s (%s); the settings are the defaults"),
                              path.c_str(),
                              why ? std::generic_category().message(why).c_str() : KitText("not a regular file"));
        return SettingsFile::Unreadable;
    }
    // One byte more than the limit, so a full read proves the file too large without asking for
    // its size. A file of exactly 65536 bytes still passes.
    std::string text(kLargestFile + 1, '\0');
    const size_t got = std::fread(text.data(), 1, text.size(), file);
    // Must be asked before fclose, after which the stream can't be used.
    const bool failed = std::ferror(file) != 0;
    std::fclose(file);
    if (failed) {
        log_line = FormatText(KitText("cannot read the settings file %s; the settings are the defaults"), path.c_str());
        return SettingsFile::Unreadable;
    }
    if (got > kLargestFile) {
        log_line = FormatText(KitText("the settings file %s is too large to be one; the settings are the defaults"),
                              path.c_str());
        return SettingsFile::Damaged;
    }
    // Drops the unused zero bytes, which would otherwise be parsed as part of the last line.
    text.resize(got);
    const ParsedSettings parsed = ParseSettings(text);
    // Taken over even when there were problems, so the usable lines of a damaged file still count.
    settings = parsed.settings;
    if (parsed.problems == 0) return SettingsFile::Read;
    log_line = FormatText(
        KitText("the settings file %s has lines not understood (%d, the first %s); those settings are the defaults"),
        path.c_str(), parsed.problems, parsed.first_problem.c_str());
    return SettingsFile::Damaged;
}

bool WriteSettingsFile(const std::string& path, const PlayerSettings& settings) {
    // A bare "settings.ini" has no parent path, and then there is no folder to make.
    const std::filesystem::path folder = std::filesystem::path(path).parent_path();
    // Not examined afterwards: if the folder couldn't be made, the write below has nowhere to go
    // and its result tells the caller.
    std::error_code failed;
    if (!folder.empty()) std::filesystem::create_directories(folder, failed);
    const std::string text = FormatSettings(settings);
    return ReplaceRegularFile(path.c_str(), text.data(), text.size(), ReplaceFallback::WriteInPlace);
}

}  // namespace kit
