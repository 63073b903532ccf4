// settings.ini: what it says survives a write and a read, damage gives the
// defaults line by line, a damaged file is left alone until the player
// changes a setting, and the player's keys take the game's keys' places.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include "platform/input/player_keys.h"
#include "platform/kit_headless.h"
#include "platform/kit_language.h"
#include "platform/kit_pad.h"
#include "platform/kit_window.h"
#include "platform/layer/settings.h"

namespace {

namespace fs = std::filesystem;
using kit::PlayerSettings;

// Looks an action up by its name in the kit's table, so the tests don't depend on the table's
// order. An unknown name fails the test but still returns 0, a valid index, so the caller can go
// on indexing.
int ActionIndex(const std::string& name) {
    for (int i = 0; i < kit::kKeyActionCount; ++i)
        if (name == kit::kKeyActions[i].name) return i;
    ADD_FAILURE() << "no action " << name;
    return 0;
}

// The same lookup for the pad's actions, whose indexes belong to `pad_buttons` and not to `keys`.
int PadActionIndex(const std::string& name) {
    for (int i = 0; i < kit::kPadActionCount; ++i)
        if (name == kit::kPadActions[i].name) return i;
    ADD_FAILURE() << "no pad action " << name;
    return 0;
}

// Binary mode keeps every byte as it is on disk, which the byte-for-byte comparison of a damaged
// file relies on. A file that can't be opened reads as an empty string.
std::string ReadAll(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// Replaces the whole file. The text may hold control bytes, and binary mode writes them unchanged.
void WriteAll(const fs::path& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary);
    out << text;
}

// Owns a fresh temporary directory for one test and removes it with all its contents at the end of
// the scope, so tests can't see each other's files.
class Folder {
public:
    Folder() {
        // mkdtemp writes the chosen name over the X's in place, so it needs a modifiable string
        // and not a literal.
        std::string pattern = (fs::temp_directory_path() / "tessel-settings-XXXXXX").string();
        path_ = mkdtemp(pattern.data());
    }
    ~Folder() {
        std::error_code ignored;
        // The overload with an error code doesn't throw, which matters in a destructor.
        fs::remove_all(path_, ignored);
    }
    const fs::path& Path() const { return path_; }

private:
    fs::path path_;
};

TEST(SettingsFile, EverySettingSurvivesAWriteAndARead) {
    // Music, effects and language are moved off their defaults (100, 100 and automatic), so a
    // field lost in writing or reading can't pass by falling back to its default.
    PlayerSettings changed;
    changed.music = 0;
    changed.effects = 55;
    changed.mute = true;
    changed.full_screen = true;
    changed.whole_multiples = true;
    changed.language = kit::LanguageChoice::Japanese;
    changed.AssignKey(ActionIndex("serve_left"), 0x10);   // Q
    changed.AssignKey(ActionIndex("right"), 0x20);        // D
    changed.AssignKey(ActionIndex("quit"), 0xD3);         // Delete
    changed.AssignKey(ActionIndex("start"), 0x4E);        // the keypad's plus: a key named only by its code
    changed.AssignPadButton(PadActionIndex("pad_serve_left"), KitPadX);
    changed.AssignPadButton(PadActionIndex("pad_start"), KitPadBack);   // swaps with pad_leave

    // Adds what `changed` leaves out: the third language choice, the top volume 100, and 1, the
    // smallest volume that isn't silence.
    PlayerSettings english;
    english.language = kit::LanguageChoice::English;
    english.effects = 100;
    english.music = 1;

    for (const PlayerSettings& settings : {PlayerSettings(), changed, english}) {
        const std::string text = kit::FormatSettings(settings);
        const kit::ParsedSettings parsed = kit::ParseSettings(text);
        EXPECT_EQ(parsed.problems, 0) << parsed.first_problem << "\n" << text;
        EXPECT_TRUE(parsed.settings == settings) << text;
    }
    // What tessel(6) documents is what the file says.
    const std::string text = kit::FormatSettings(changed);
    // Each expected line ends in its newline, so a longer value can't match: "effects = 55" would
    // also be found in "effects = 550". The order of the lines isn't checked.
    for (const char* line : {"[sound]\n", "music = 0\n", "effects = 55\n", "mute = yes\n", "[display]\n",
                             "mode = fullscreen\n", "scaling = whole\n", "[language]\n", "ui = ja\n", "[controls]\n",
                             "serve_left = Q\n", "right = D\n", "quit = DELETE\n", "start = 0x4E\n",
                             "pad_serve_left = x\n", "pad_start = back\n", "pad_leave = start\n"})
        EXPECT_NE(text.find(line), std::string::npos) << line;

    Folder folder;
    // Two folder levels are missing here, so creating only the last one would not be enough.
    const fs::path path = folder.Path() / "deeper" / "tessel" / "settings.ini";
    ASSERT_TRUE(kit::WriteSettingsFile(path.string(), changed)) << "the folder is made when missing";
    // Starts at the defaults, so it can equal `changed` only through what the file said.
    PlayerSettings read;
    std::string log_line;
    EXPECT_EQ(kit::ReadSettingsFile(path.string(), read, log_line), kit::SettingsFile::Read);
    EXPECT_TRUE(read == changed);
    EXPECT_EQ(log_line, "");
}

TEST(SettingsFile, HandWrittenFilesAreReadLeniently) {
    // Mixes CRLF and LF line ends, blanks around section names, keys and values, and upper and
    // lower case. The line with "effects   =  7" has a tab before it and blanks after it, and must
    // still give 7.
    const kit::ParsedSettings parsed = kit::ParseSettings(
        "; a comment\r\n"
        "  [sound]  \r\n"
        "music=40\r\n"
        "\teffects   =  7  \r\n"
        "mute = Off\r\n"
        "[ display ]\n"
        "scaling = WHOLE\n"
        "[controls]\n"
        "serve_left = q\n"
        "pad_serve_left = DPUP\n");
    EXPECT_EQ(parsed.problems, 0) << parsed.first_problem;
    EXPECT_EQ(parsed.settings.music, 40);
    EXPECT_EQ(parsed.settings.effects, 7);
    EXPECT_FALSE(parsed.settings.mute);
    EXPECT_TRUE(parsed.settings.whole_multiples);
    EXPECT_EQ(parsed.settings.keys[ActionIndex("serve_left")], 0x10);
    EXPECT_EQ(parsed.settings.pad_buttons[PadActionIndex("pad_serve_left")], KitPadUp);
}

TEST(SettingsFile, EachDamagedLineKeepsItsDefault) {
    static constexpr char kBinary[] = "\x00\xff\xfe[sound]\x00\nmusic = 5\x01\n";
    // `problems` is the number of complaints expected from the whole text; `music` and `effects`
    // are the values after parsing, where 100 is the default of both.
    struct Case {
        const char* what;
        std::string text;
        int problems;
        int music, effects;
    };
    // Good lines after a bad one must still count. In the unknown section case [video] and its key
    // make two problems, yet the later [sound] still sets music to 60. An unclosed "[sound" opens
    // no section, so the key below it is a second problem and music stays 100.
    const Case cases[] = {
        {"a value out of range", "[sound]\nmusic = 101\neffects = 30\n", 1, 100, 30},
        {"a negative volume", "[sound]\nmusic = -5\n", 1, 100, 100},
        {"a word for a number", "[sound]\nmusic = loud\neffects = 20\n", 1, 100, 20},
        {"digits with a tail", "[sound]\nmusic = 50%\n", 1, 100, 100},
        {"no equals sign", "[sound]\nmusic 50\n", 1, 100, 100},
        {"a key outside any section", "music = 50\n[sound]\neffects = 10\n", 1, 100, 10},
        {"an unknown section", "[video]\nmusic = 50\n[sound]\nmusic = 60\n", 2, 60, 100},
        {"an unknown key", "[sound]\nvolume = 50\nmusic = 70\n", 1, 70, 100},
        {"a section never closed", "[sound\nmusic = 50\n", 2, 100, 100},
        {"binary bytes", std::string(kBinary, sizeof kBinary - 1), 2, 100, 100},
        {"a reserved key", "[controls]\nserve_left = F10\n[sound]\nmusic = 80\n", 1, 80, 100},
        {"an unknown key name", "[controls]\nserve_left = NOSUCHKEY\n", 1, 100, 100},
        {"the guide button", "[controls]\npad_start = guide\n", 1, 100, 100},
        {"a bad language", "[language]\nui = fr\n", 1, 100, 100},
    };
    for (const Case& c : cases) {
        // Names the case in each failure message, since all cases share the same checks.
        SCOPED_TRACE(c.what);
        const kit::ParsedSettings parsed = kit::ParseSettings(c.text);
        EXPECT_EQ(parsed.problems, c.problems) << parsed.first_problem;
        EXPECT_EQ(parsed.settings.music, c.music);
        EXPECT_EQ(parsed.settings.effects, c.effects);
        EXPECT_EQ(parsed.settings.language, kit::LanguageChoice::Automatic);
        // Holds for the cases in [controls] too: a refused key leaves the action's default in
        // place.
        EXPECT_TRUE(parsed.settings.keys == PlayerSettings().keys);
        if (c.problems > 0) {
            // rfind with position 0 can match only at the very start, so this checks a prefix
            // without searching the rest.
            EXPECT_EQ(parsed.first_problem.rfind("line ", 0), 0u) << parsed.first_problem;
        }
        // The cast matters where char is signed: a byte such as 0xFF would be negative there and
        // fail the comparison, although only control characters below 0x20 are meant to.
        for (char ch : parsed.first_problem) EXPECT_GE(static_cast<unsigned char>(ch), 0x20) << "printable only";
    }

    // Two actions on one key would both act: all keys go back to the defaults.
    const kit::ParsedSettings shared = kit::ParseSettings("[controls]\nserve_left = Q\nserve_right = Q\nleft = D\n");
    // The clash counts as one problem, and it also undoes "left = D", which clashes with nothing.
    EXPECT_EQ(shared.problems, 1);
    EXPECT_TRUE(shared.settings.keys == PlayerSettings().keys);
    // A single line is enough for this clash, because the actions the file doesn't mention keep
    // their default buttons.
    const kit::ParsedSettings shared_pad = kit::ParseSettings("[controls]\npad_start = a\n");
    EXPECT_EQ(shared_pad.problems, 1);
    EXPECT_TRUE(shared_pad.settings.pad_buttons == PlayerSettings().pad_buttons);
}

TEST(SettingsFile, MissingUnreadableAndDamagedFilesGiveTheDefaults) {
    Folder folder;
    PlayerSettings settings;
    // A value off the default shows that reading a missing file resets the settings and doesn't
    // just leave them alone.
    settings.music = 3;
    std::string log_line;
    const fs::path path = folder.Path() / "settings.ini";
    EXPECT_EQ(kit::ReadSettingsFile(path.string(), settings, log_line), kit::SettingsFile::Missing);
    EXPECT_TRUE(settings == PlayerSettings());
    EXPECT_EQ(log_line, "") << "a first start is nothing to report";

    // A directory in the file's place exists but can't be read as a file. Unlike removed
    // permissions, this also holds when the tests run as root.
    fs::create_directory(path);
    EXPECT_EQ(kit::ReadSettingsFile(path.string(), settings, log_line), kit::SettingsFile::Unreadable);
    EXPECT_TRUE(settings == PlayerSettings());
    EXPECT_NE(log_line, "");
    // The directory has to go before a file of the same name can be written.
    fs::remove(path);

    WriteAll(path, std::string(70000, '#'));
    EXPECT_EQ(kit::ReadSettingsFile(path.string(), settings, log_line), kit::SettingsFile::Damaged)
        << "far larger than any settings file";
    EXPECT_TRUE(settings == PlayerSettings());

    WriteAll(path, "[sound]\nmusic = 20\neffects = lots\n");
    EXPECT_EQ(kit::ReadSettingsFile(path.string(), settings, log_line), kit::SettingsFile::Damaged);
    EXPECT_EQ(settings.music, 20);
    EXPECT_EQ(settings.effects, 100);
    EXPECT_NE(log_line.find("line 3"), std::string::npos) << log_line;
    EXPECT_EQ(log_line.find('\n'), std::string::npos) << "one line";
}

// The log line names the file by its whole path, as it is (even where the
// path looks like a format's directives), in the player's language.
TEST(SettingsFile, TheDamageLineNamesTheFileInThePlayersLanguage) {
    Folder folder;
    // The folder's own name holds two percent signs. If the path were used as a format, they would
    // be consumed; if a directive of the message stayed unfilled, there would be more than two.
    const fs::path odd = folder.Path() / "%s %d";
    fs::create_directory(odd);
    const fs::path path = odd / "settings.ini";
    WriteAll(path, "[sound]\nmusic = loud\n");
    PlayerSettings settings;
    std::string english, japanese;
    KitSetLanguage(KitLanguageEnglish);
    EXPECT_EQ(kit::ReadSettingsFile(path.string(), settings, english), kit::SettingsFile::Damaged);
    KitSetLanguage(KitLanguageJapanese);
    EXPECT_EQ(kit::ReadSettingsFile(path.string(), settings, japanese), kit::SettingsFile::Damaged);
    // The language is state shared by the whole process, so later tests need it set back.
    KitSetLanguage(KitLanguageAuto);
    for (const std::string& line : {english, japanese}) {
        EXPECT_NE(line.find(path.string()), std::string::npos) << line;
        EXPECT_EQ(std::count(line.begin(), line.end(), '%'), 2) << "every directive filled, the path's own kept: " << line;
        EXPECT_NE(line.find("2"), std::string::npos) << "the line's number: " << line;
    }
    EXPECT_NE(english.find("line 2"), std::string::npos) << english;
    EXPECT_NE(english, japanese);
    EXPECT_EQ(japanese.find("not understood"), std::string::npos) << japanese;
}

// A damaged file is the player's: starting and stopping the kit reads it but
// never writes it (nor does the headless runner make one where none is).
TEST(SettingsFile, TheKitLeavesADamagedFileAsItIs) {
    Folder folder;
    // The test names settings.ini by a relative path, so the temporary folder becomes the current
    // one and the old one is kept to return to.
    const fs::path previous = fs::current_path();
    fs::current_path(folder.Path());
    KitUseHeadless(KitHeadlessOptions{});
    // Mixes a good line with bad ones: writing the parsed settings back would drop the garbage and
    // show up as a difference.
    const std::string damaged = "[sound]\nmusic = 20\n\x01\x02 garbage\n[controls]\nserve_left = NOSUCHKEY\n";
    WriteAll("settings.ini", damaged);
    ASSERT_EQ(KitStart(), 0);
    ASSERT_EQ(KitStop(), 0);
    EXPECT_EQ(ReadAll("settings.ini"), damaged);
    fs::remove("settings.ini");
    // The second round starts without a file, and neither start nor stop may create one.
    ASSERT_EQ(KitStart(), 0);
    ASSERT_EQ(KitStop(), 0);
    EXPECT_FALSE(fs::exists("settings.ini"));
    // Done before `folder` is destroyed, so the process isn't left inside a deleted directory.
    fs::current_path(previous);
}

TEST(SettingsNames, EveryKeyAndButtonNameLeadsBackToIt) {
    // Starts at 1 because KeyOfName answers 0 for "no such key". The round trip also proves the
    // names distinct: two codes sharing a name could not both come back.
    for (int key = 1; key < 256; ++key) {
        const std::string name = kit::KeyName(key);
        EXPECT_EQ(kit::KeyOfName(name), key) << name;
    }
    // Buttons count from 0, which is why their lookup reports an unknown name as -1.
    for (int button = 0; button < KitPadButtonCount; ++button)
        EXPECT_EQ(kit::PadButtonOfName(kit::PadButtonName(button)), button);
    EXPECT_EQ(kit::KeyOfName("0x4g"), 0);
    EXPECT_EQ(kit::KeyOfName(""), 0);
    EXPECT_EQ(kit::KeyOfName("space"), 0x39) << "any case";
    EXPECT_EQ(kit::PadButtonOfName("dpleftx"), -1);
}

TEST(SettingsKeys, AKeyTakenFromAnotherActionSwapsAndReservedKeysAreRefused) {
    PlayerSettings settings;
    const int serve_left = ActionIndex("serve_left"), serve_right = ActionIndex("serve_right");
    // serve_left starts on 0x1E, so the swap hands that key to serve_right and no action is left
    // without a key.
    settings.AssignKey(serve_left, 0x1F);   // S, serve_right's key
    EXPECT_EQ(settings.keys[serve_left], 0x1F);
    EXPECT_EQ(settings.keys[serve_right], 0x1E);
    settings.AssignKey(serve_left, 0x44);   // F10 opens the layer
    settings.AssignKey(serve_left, 0x0F);   // and so does Tab
    // Both refused keys leave the earlier assignment standing; they don't reset it.
    EXPECT_EQ(settings.keys[serve_left], 0x1F);
    settings.ResetKeys();
    EXPECT_TRUE(settings == PlayerSettings());

    const int slow = PadActionIndex("pad_slow"), slow_2 = PadActionIndex("pad_slow_2");
    // pad_slow_2 held the right shoulder, so it receives pad_slow's left one in exchange.
    settings.AssignPadButton(slow, KitPadRightShoulder);
    EXPECT_EQ(settings.pad_buttons[slow], KitPadRightShoulder);
    EXPECT_EQ(settings.pad_buttons[slow_2], KitPadLeftShoulder);
    settings.AssignPadButton(slow, KitPadGuide);
    EXPECT_EQ(settings.pad_buttons[slow], KitPadRightShoulder);
}

TEST(PlayerKeys, ThePlayersKeysStandInForTheGamesOwn) {
    // Builds a 256-byte keyboard state with 0x80 for each held key, lets MapPlayerKeys rewrite it
    // in place, and returns the result. The mapping used is the one last given to SetPlayerKeys.
    auto snapshot = [](std::initializer_list<int> down) {
        std::string state(256, '\0');
        for (int key : down) state[key] = static_cast<char>(0x80);
        kit::MapPlayerKeys(state.data());
        return state;
    };
    constexpr int A = 0x1E, S = 0x1F, Q = 0x10, D = 0x20, Right = 0xCD;

    kit::SetPlayerKeys({});
    EXPECT_NE(snapshot({A})[A], 0) << "no settings: every key as it is";

    // Each pair is the game's key first, then the player's: {A, Q} means that the game's A is down
    // when Q is held.
    const kit::PlayerKey moved[] = {{A, Q}, {Right, D}, {S, S}};
    kit::SetPlayerKeys(moved);
    EXPECT_NE(snapshot({Q})[A], 0) << "Q serves";
    EXPECT_EQ(snapshot({A})[A], 0) << "A no longer does";
    EXPECT_NE(snapshot({D})[Right], 0);
    EXPECT_EQ(snapshot({Right})[Right], 0);
    EXPECT_NE(snapshot({S})[S], 0) << "an unchanged key";
    EXPECT_NE(snapshot({Q})[Q], 0) << "keys the game does not read pass as they are";

    // A swap shows whether the mapping reads the state as it was before any change. With A held,
    // slot A takes S's 0 and slot S takes A's 0x80. Overwriting slot by slot would clear A first
    // and then copy that 0 into S, losing the press.
    const kit::PlayerKey swapped[] = {{A, S}, {S, A}};
    kit::SetPlayerKeys(swapped);
    const std::string state = snapshot({A});
    EXPECT_EQ(state[A], 0);
    EXPECT_NE(state[S], 0);
    // The mapping outlives the test, so it is emptied again for whatever runs next.
    kit::SetPlayerKeys({});
}

}  // namespace
