// The player's keys put in place of the game's in the key snapshot.
#include "platform/input/player_keys.h"

#include <array>
#include <cstring>
#include <vector>

namespace kit {
namespace {

std::vector<PlayerKey> mapping;   // only the keys the player changed

}  // namespace

void SetPlayerKeys(std::span<const PlayerKey> keys) {
    mapping.clear();
    for (const PlayerKey& key : keys) {
        if (key.game_key <= 0 || key.game_key > 255 || key.player_key <= 0 || key.player_key > 255) continue;
        if (key.game_key != key.player_key) mapping.push_back(key);
    }
}

void MapPlayerKeys(char state[256]) {
    if (mapping.empty()) return;
    std::array<char, 256> pressed;
    std::memcpy(pressed.data(), state, pressed.size());
    for (const PlayerKey& key : mapping) state[key.game_key] = 0;
    for (const PlayerKey& key : mapping)
        if (pressed[key.player_key]) state[key.game_key] = static_cast<char>(0x80);
}

}  // namespace kit
