// The title's F4 option console: one typed command toggles a play mode or
// asks for the staff roll.
#include <cstring>

#include "shell/shell.h"
#include "shell/title_phase.h"
#include "platform/kit_prompt.h"
#include "platform/kit_sound.h"
#include "platform/kit_text.h"

namespace {

// What the line entry returns when Escape cancelled it.
constexpr int LineCancelled = 2;

struct ModeCommand {
    const char* name;
    int* flag;
    // Flags that cannot be on together with this one; nullptr where unused.
    int* excludes[2];
};

// Checked in this order; the first equal name acts.
const ModeCommand mode_commands[] = {
    {"BATTLE", &ModeFlags.battle, {nullptr, nullptr}},
    {"FULLCOMBO", &ModeFlags.full_combo, {nullptr, nullptr}},
    {"RANDOM", &ModeFlags.random, {&ModeFlags.s_random, nullptr}},
    {"S-RANDOM", &ModeFlags.s_random, {&ModeFlags.random, nullptr}},
    {"CHAOS", &ModeFlags.chaos, {&ModeFlags.gravity, &ModeFlags.speed_mode}},
    {"GRAVITY", &ModeFlags.gravity, {&ModeFlags.chaos, &ModeFlags.speed_mode}},
    {"SPEED", &ModeFlags.speed_mode, {&ModeFlags.chaos, &ModeFlags.gravity}},
};

void ToggleMode(const ModeCommand& command)
{
    if (*command.flag == 0) {
        *command.flag = 1;
        for (int* other : command.excludes)
            if (other) *other = 0;
        KitPlaySoundFile("media\\se\\decide10.wav", KitPlayBack);
    } else {
        *command.flag = 0;
        KitPlaySoundFile("media\\se\\cancel4.wav", KitPlayBack);
    }
}

}  // namespace

void RunOptionConsole()
{
    static const char prompt[] = "OPTION COMMAND:";

    shell.option_command[0] = '\0';
    KitPlaySoundFile("media\\se\\cursor6.wav", KitPlayBack);
    KitDrawText(0, 0, KitColor(255, 255, 255), prompt);
    // The entry shows what this frame has drawn so far: the prompt alone.
    const int result = KitInputLine(KitTextWidth(prompt, 15), 0, 20, shell.option_command, 1);
    shell.option_command[sizeof shell.option_command - 1] = '\0';

    for (const ModeCommand& command : mode_commands) {
        if (std::strcmp(shell.option_command, command.name) == 0) {
            ToggleMode(command);
            return;
        }
    }
    if (std::strcmp(shell.option_command, "STAFF") == 0) {
        // The command stays in option_command: the end of the fade-out reads it.
        KitPlaySoundFile("media\\se\\decide4.wav", KitPlayBack);
        shell.sub_state = TitlePhase::FadingOut;
        return;
    }
    KitPlaySoundFile(result == LineCancelled ? "media\\se\\cancel4.wav" : "media\\se\\error1.wav",
                     KitPlayBack);
}
