// What the replay reader must hold on any bytes: a verdict with a reason for
// whatever it refuses, and for whatever it accepts a replay whose runs add up
// to its frames, whose checks come one per 60 frames, and that encodes back
// to the same bytes (where two neighbouring runs hold the same keys, which a
// writer never makes, to bytes that read back alike). Aborts otherwise. Shared by the libFuzzer target
// and the unit test that replays the seeds.
#pragma once
#include <cstdint>
#include <cstdlib>
#include <span>
#include <string>
#include <vector>

#include "platform/replay/replay_format.h"

inline void CheckReplayBytesAsTheyAre(const uint8_t* data, size_t size) {
    const std::span<const uint8_t> bytes(data, size);
    kit::Replay replay;
    std::string why;
    const kit::ReplayVerdict verdict = kit::DecodeReplay(bytes, nullptr, replay, why);
    if (verdict != kit::ReplayVerdict::Good) {
        if (why.empty()) std::abort();
        return;
    }
    if (!why.empty()) std::abort();
    uint64_t frames = 0;
    bool canonical = true;
    for (size_t i = 0; i < replay.runs.size(); ++i) {
        if (replay.runs[i].frames == 0) std::abort();
        frames += replay.runs[i].frames;
        if (i > 0 && replay.runs[i].keys == replay.runs[i - 1].keys) canonical = false;
    }
    if (frames != replay.end.frames || replay.checks.size() != replay.end.frames / KitReplayCheckInterval)
        std::abort();
    const std::vector<uint8_t> again = kit::EncodeReplay(replay);
    if (canonical) {
        if (again.size() != size || !std::equal(again.begin(), again.end(), data)) std::abort();
    } else {
        kit::Replay reread;
        if (kit::DecodeReplay(again, nullptr, reread, why) != kit::ReplayVerdict::Good ||
            reread.runs.size() != replay.runs.size() || reread.end.frames != replay.end.frames)
            std::abort();
    }
}

// The bytes as they are, and once more with the header's checksum put right,
// so that a fuzzer reaches the fields, runs and checks behind it.
inline void CheckReplayBytes(const uint8_t* data, size_t size) {
    CheckReplayBytesAsTheyAre(data, size);
    if (size < kit::ReplayHeaderSize + 4) return;
    std::vector<uint8_t> fixed(data, data + size);
    const uint32_t crc = kit::Crc32(0, std::span<const uint8_t>(fixed).first(kit::ReplayHeaderSize));
    for (size_t i = 0; i < 4; ++i) fixed[kit::ReplayHeaderSize + i] = static_cast<uint8_t>(crc >> (8 * i));
    CheckReplayBytesAsTheyAre(fixed.data(), fixed.size());
}
