// The replay subsystem's face inside the kit, for its tests and the fuzz
// target: a whole replay in memory, its encoding and its checked decoding.
// The format is described byte by byte in docs/replay-format.md.
#pragma once
#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "platform/kit_replay.h"

namespace kit {

constexpr char ReplayMagic[8] = {'T', 'S', 'L', 'R', 'P', 'L', 'A', 'Y'};
constexpr uint16_t ReplayFormatVersion = 1;
// Bytes of the header before its checksum.
constexpr size_t ReplayHeaderSize = 2852;
// More frames than this (about 19 days of play) is a damaged file.
constexpr uint32_t ReplayMaxFrames = 100'000'000;

// Frames in a row with the same keys.
struct KeyRun {
    uint32_t frames;
    uint16_t keys;
};

struct ReplayCheck {
    std::array<uint32_t, KitReplayCheckParts> parts;
};

struct Replay {
    KitReplayStart start{};
    std::vector<KeyRun> runs;
    std::vector<ReplayCheck> checks;
    KitReplayEnd end{};
};

std::vector<uint8_t> EncodeReplay(const Replay& replay);

enum class ReplayVerdict { Good, OtherFormat, OtherGame, Damaged };
// Decodes and checks a whole file: every field in range, the runs adding up
// to the frame count, one check per 60 frames, the checksum. `why` gets one
// line when the verdict is not Good. `game_version` is the version the game
// running now carries; nullptr accepts any.
ReplayVerdict DecodeReplay(std::span<const uint8_t> bytes, const char* game_version, Replay& out,
                           std::string& why);

// CRC-32 (the polynomial of zlib and PNG) over `bytes`, continuing from `crc`.
uint32_t Crc32(uint32_t crc, std::span<const uint8_t> bytes);

}  // namespace kit
