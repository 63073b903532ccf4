// Inside the kit: the player's own keys for the game's keys. The game reads
// the key codes it always read; the key snapshot puts the player's keys in
// their place. No SDL here, so that the mapping can be checked without a
// window.
#pragma once
#include <span>

namespace kit {

// The key the player presses (a DirectInput code) for one key the game reads.
struct PlayerKey {
    int game_key;
    int player_key;
};

// The player's keys from now on. A game key named here reads as down while
// its player key is down, and no longer for its own key; a key that stands
// for nothing of the game's passes as it is. Keys not named keep their own.
void SetPlayerKeys(std::span<const PlayerKey> keys);

// Puts the player's keys in place in a snapshot of the keyboard (indexed by
// DirectInput code, non-zero where down).
void MapPlayerKeys(char state[256]);

}  // namespace kit
