// The player's language for every text the kit and the game show beside the
// game's own frames: the start-up box, the save-error screen, the player's
// layer, the messages of a failed start.
#pragma once

// The text `source` in the player's language, as UTF-8. `source` is the
// text as the program writes it; the returned pointer lives as long as the
// program. Without a catalog for the language, `source` itself.
const char* KitText(const char* source);
