// The staff roll: the movie in one blocking call, then the run starts over
// from the logo.
#include "shell/shell.h"
#include "platform/kit_movie.h"

void StepStaffRoll()
{
    // Scale 1, skippable: any fresh key, pad or mouse button ends it; a
    // missing movie returns at once.
    KitPlayMovie("media\\Tessel StaffRoll.wmv", 1, 1);
    shell.scene = Logo;
    shell.sub_state = 0;
    // The title reads "STAFF" at the end of its fade-out; clear it so the
    // next fade-out from Space starts a match.
    shell.option_command[0] = '\0';
}
