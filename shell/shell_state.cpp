// The shell's process-wide state, zero at start. Kept apart from the frame
// loop so that the save file and the scenes can be built and tested alone.
#include "shell/shell.h"

ShellState shell;
ModeFlagSet ModeFlags;
SaveRecord SaveData;
ShellImages images;
ShellSounds sounds;
int music_slot;
void (*frame_observer)(int frame_body);
