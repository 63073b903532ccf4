// Inside the kit: the player's settings, their file settings.ini and the
// names of keys and pad buttons in it. No SDL here, so that all of it can be
// checked without a window.
#pragma once
#include <array>
#include <string>
#include <string_view>

namespace kit {

// An action of the game that the player may give another key: the key the
// game reads for it (DirectInput code), its name in settings.ini and the
// text the settings page shows for it (a source text for KitText).
struct KeyAction {
    const char* name;
    int game_key;
    const char* label;
};
constexpr int kKeyActionCount = 19;
extern const std::array<KeyAction, kKeyActionCount> kKeyActions;

// An action of the pad: the game key it presses and the button that presses
// it unless the player chose another.
struct PadAction {
    const char* name;
    int game_key;
    int default_button;   // KitPadButton
    const char* label;
};
constexpr int kPadActionCount = 9;
extern const std::array<PadAction, kPadActionCount> kPadActions;

// Keys that open the player's layer and so stand for no action: F10 and Tab.
bool ReservedKey(int key);

// The same values as the message catalogs' KitLanguage.
enum class LanguageChoice { Automatic = 0, English = 1, Japanese = 2 };

struct PlayerSettings {
    int music = 100;                // percent of the amplitude, 0..100
    int effects = 100;
    bool mute = false;
    bool full_screen = false;       // the start-up box's default answer
    bool whole_multiples = false;   // scaling: whole multiples only, or fill
    LanguageChoice language = LanguageChoice::Automatic;
    std::array<int, kKeyActionCount> keys;          // the player's key for each KeyAction
    std::array<int, kPadActionCount> pad_buttons;   // the button for each PadAction

    PlayerSettings();
    bool operator==(const PlayerSettings&) const = default;
    void ResetKeys();
    void ResetPadButtons();
    // Gives action `index` the key (or button); another action that had it
    // takes this one's old key, so that no two share one.
    void AssignKey(int index, int key);
    void AssignPadButton(int index, int button);
};

// The language setting as settings.ini writes it: "auto", "en" or "ja".
const char* LanguageCode(LanguageChoice language);

// settings.ini's text for these settings.
std::string FormatSettings(const PlayerSettings& settings);

// Reads settings.ini's text. A line that is not understood leaves its
// setting at the default; `problems` counts such lines and `first_problem`
// describes the first ("line 4: ...").
struct ParsedSettings {
    PlayerSettings settings;
    int problems = 0;
    std::string first_problem;
};
ParsedSettings ParseSettings(std::string_view text);

// Names of keys in settings.ini (the headless runner's names where it has
// one: A, SPACE, LSHIFT, F1, LEFT ...; 0xNN for any other), and of pad
// buttons (SDL's game-controller names: a, b, start, dpleft ...).
std::string KeyName(int key);
int KeyOfName(std::string_view name);   // 0 for none
const char* PadButtonName(int button);
int PadButtonOfName(std::string_view name);   // -1 for none
// What the pages show for a key or button (source texts for KitText where
// they are words).
std::string KeyLabel(int key);
const char* PadButtonLabel(int button);

// Where settings.ini lives: beside Data.dat (the working folder) in portable
// mode and for the headless runner; $XDG_CONFIG_HOME/tessel (or
// ~/.config/tessel) once the game plays installed.
std::string SettingsPath();

enum class SettingsFile { Read, Missing, Unreadable, Damaged };
// Reads the file at `path` into `settings` (the defaults wherever it says
// nothing usable). `log_line` says what was wrong with an unreadable or
// damaged file; it stays empty when the file was read whole or is missing
// (a player who has changed nothing yet).
SettingsFile ReadSettingsFile(const std::string& path, PlayerSettings& settings, std::string& log_line);
// Writes the file whole through the safe replacement, making its folder when
// missing. False when it cannot be written.
bool WriteSettingsFile(const std::string& path, const PlayerSettings& settings);

}  // namespace kit
