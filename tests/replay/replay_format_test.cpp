// The replay format: what the writer makes the reader takes back exactly;
// damaged, cut and foreign files are refused with a reason and never read
// out of bounds; the random generator's saved state goes on as the original.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "fuzz/replay/replay_fuzz_check.h"
#include "platform/kit_time.h"
#include "platform/replay/replay_format.h"

namespace {

// Builds one sample replay by hand and puts it through the encoder and decoder, whole, with single
// bytes changed, cut at each length, or with fields that contradict each other. SampleReplay
// supplies the valid replay and Decode reduces a decoding to its verdict and reason.
// WithHeaderBytes renews the header checksum after a change, so that a bad field is judged by its
// own range rather than by the checksum. The byte offsets in the tests follow from the sample's
// exact shape, three runs of three bytes and two checks, so changing the sample means working them
// out again. The random generator is shared global state, which the sample itself seeds and draws
// from.
kit::Replay SampleReplay() {
    kit::Replay replay;
    KitReplayStart& start = replay.start;
    std::strcpy(start.game_version, "1.0.0");
    start.speed = 9;
    start.cpu_level = 7;
    start.mode_flags[0] = 1;
    start.mode_flags[4] = 1;
    start.start_phase = 1;
    start.fade_level = 0.25f;
    start.drift_right = 1;
    start.rollup_countdown = 5;
    start.keys_held_before = 0x0101;
    for (int i = 0; i < KitReplayCells; ++i) {
        start.layout[i] = i % 7 == 0 ? -1 : i;
        start.contact[i] = static_cast<uint8_t>(i % 4);
    }
    start.ball = {192.5f, 459, 192, 459, 208, 475, -3.5f, 2, 11};
    start.paddle[0] = {176, 444, 176, 440, 224, 448, 13.5f, 0, 1};
    start.paddle[1] = {5, 29, 5, 37, 53, 33, 7, 0, 0};
    KitSeedRandom(99);
    KitRandom(10);
    KitSaveRandomState(start.random_state);
    // 130 frames: two checks; runs of 1, 127 (one LEB128 byte) and 2 frames.
    replay.runs = {{1, 0x0001}, {127, 0x0000}, {2, 0x1FFF}};
    replay.checks = {{{1, 2, 3, 4, 5, 6}}, {{0xFFFFFFFF, 0, 7, 8, 9, 10}}};
    replay.end = {130, {1234, 99999999}, {7, 99}, KitReplayLost, KitReplayRestarted};
    return replay;
}

// Drops the decoded replay and keeps the verdict, for tests that care just about refusal. The
// default version equals the sample's, so a caller that passes none never meets OtherGame by
// accident.
kit::ReplayVerdict Decode(const std::vector<uint8_t>& bytes, std::string* why = nullptr,
                          const char* version = "1.0.0") {
    kit::Replay out;
    std::string reason;
    kit::ReplayVerdict verdict = kit::DecodeReplay(bytes, version, out, reason);
    if (why) *why = reason;
    return verdict;
}

// Offset of the first byte after the header's checksum: the run count.
constexpr size_t RunsAt = kit::ReplayHeaderSize + 4;

TEST(ReplayFormat, WhatIsWrittenReadsBackExactly) {
    const kit::Replay replay = SampleReplay();
    const std::vector<uint8_t> bytes = kit::EncodeReplay(replay);
    // Header and its checksum, 4 + 3 runs (1 + 2, 1 + 2, 1 + 2), 4 + 2 checks of 24, the end and its checksum.
    EXPECT_EQ(bytes.size(), kit::ReplayHeaderSize + 4 + 4 + 9 + 4 + 48 + 40 + 4);
    // The magic is eight characters with no terminating zero, so the string is built from an exact
    // byte range.
    EXPECT_EQ(std::string(bytes.begin(), bytes.begin() + 8), "TSLRPLAY");

    kit::Replay back;
    std::string why;
    ASSERT_EQ(kit::DecodeReplay(bytes, "1.0.0", back, why), kit::ReplayVerdict::Good) << why;
    // Comparing raw bytes is stricter than comparing numbers: each float must come back with the
    // same bits.
    EXPECT_EQ(std::memcmp(&back.start.ball, &replay.start.ball, sizeof back.start.ball), 0);
    EXPECT_EQ(std::memcmp(back.start.paddle, replay.start.paddle, sizeof back.start.paddle), 0);
    EXPECT_EQ(std::memcmp(back.start.layout, replay.start.layout, sizeof back.start.layout), 0);
    EXPECT_EQ(std::memcmp(back.start.contact, replay.start.contact, sizeof back.start.contact), 0);
    EXPECT_EQ(std::memcmp(back.start.random_state, replay.start.random_state, sizeof back.start.random_state), 0);
    EXPECT_EQ(std::memcmp(back.start.mode_flags, replay.start.mode_flags, sizeof back.start.mode_flags), 0);
    EXPECT_EQ(back.start.speed, 9);
    EXPECT_EQ(back.start.cpu_level, 7);
    EXPECT_EQ(back.start.start_phase, 1);
    EXPECT_EQ(back.start.fade_level, 0.25f);
    EXPECT_EQ(back.start.drift_right, 1);
    EXPECT_EQ(back.start.rollup_countdown, 5);
    EXPECT_EQ(back.start.keys_held_before, 0x0101);
    ASSERT_EQ(back.runs.size(), 3u);
    EXPECT_EQ(back.runs[1].frames, 127u);
    EXPECT_EQ(back.runs[2].keys, 0x1FFF);
    ASSERT_EQ(back.checks.size(), 2u);
    EXPECT_EQ(back.checks[1].parts[0], 0xFFFFFFFFu);
    EXPECT_EQ(back.end.frames, 130u);
    EXPECT_EQ(back.end.score[1], 99999999.0);
    EXPECT_EQ(back.end.combo[1], 99.0);
    EXPECT_EQ(back.end.result, KitReplayLost);
    EXPECT_EQ(back.end.ending, KitReplayRestarted);
    // Encoding the result again covers what is not compared above, such as the game version, the
    // first check and the first of each score and combo pair.
    EXPECT_EQ(kit::EncodeReplay(back), bytes);
}

// The lengths sit where the LEB128 encoding grows: 128 is the first to need two bytes, 16383 the
// last that fits in two, 16384 the first of three and 2097152 the first of four.
TEST(ReplayFormat, LongRunsRoundTripAndTooManyFramesAreDamage) {
    kit::Replay replay = SampleReplay();
    for (uint32_t frames : {128u, 16383u, 16384u, 2097152u}) {
        SCOPED_TRACE(frames);
        replay.runs = {{frames, 0x0004}};
        // The reader wants one check for each full 60 frames, so 128 frames need 2 and 2097152
        // need 34952; any other count would be refused.
        replay.checks.assign(frames / 60, kit::ReplayCheck{});
        replay.end.frames = frames;
        kit::Replay back;
        std::string why;
        ASSERT_EQ(kit::DecodeReplay(kit::EncodeReplay(replay), "1.0.0", back, why), kit::ReplayVerdict::Good) << why;
        EXPECT_EQ(back.runs[0].frames, frames);
    }
    // Beyond the largest count the reader stops before it reads any check.
    replay.runs = {{kit::ReplayMaxFrames / 2 + 1, 1}, {kit::ReplayMaxFrames / 2, 2}};
    // An empty list is also the wrong number of checks, so the reason expected below shows that
    // the frame limit is applied first.
    replay.checks.clear();
    // The end record agrees with the sum of the runs, which leaves the limit itself as the cause.
    // Neither run exceeds it alone, so the reader has to test the running total.
    replay.end.frames = kit::ReplayMaxFrames + 1;
    std::string why;
    EXPECT_EQ(Decode(kit::EncodeReplay(replay), &why), kit::ReplayVerdict::Damaged);
    EXPECT_EQ(why, "damaged: more frames than a replay holds");
}

TEST(ReplayFormat, RefusesDamagedAndForeignFilesWithOneLine) {
    const std::vector<uint8_t> good = kit::EncodeReplay(SampleReplay());
    struct Case {
        const char* what;
        size_t offset;
        uint8_t value;
        kit::ReplayVerdict verdict;
        const char* reason;
    };
    // The file closes with an end record of 40 bytes and a checksum of 4, and the record begins
    // with the frame count, so this is the count's low byte.
    const size_t end_at = good.size() - 44;
    // Each case changes one byte and leaves the checksums stale, so the reasons also pin the
    // reader's order. Format version 2 is reported as another format although the header checksum
    // no longer matches. Frame count 131 fails the closing checksum before it is compared with the
    // 130 frames in the runs. CPU level 50 is within range, so nothing but the checksum can catch
    // it.
    const Case cases[] = {
        {"magic", 0, 'X', kit::ReplayVerdict::OtherFormat, "not a Tessel replay"},
        {"format version", 8, 2, kit::ReplayVerdict::OtherFormat, "replay format version 2, this game reads version 1"},
        {"a header byte under its checksum", 29, 50, kit::ReplayVerdict::Damaged, "damaged: the header's checksum"},
        {"the header's checksum", kit::ReplayHeaderSize, 0, kit::ReplayVerdict::Damaged, "damaged: the header's"},
        {"a check", RunsAt + 4 + 9 + 4 + 3, 0x55, kit::ReplayVerdict::Damaged, "damaged: the checks' checksum"},
        {"the frame count", end_at, 131, kit::ReplayVerdict::Damaged, "damaged: the checks' checksum"},
        {"a run's length of 0", RunsAt + 4, 0, kit::ReplayVerdict::Damaged, "damaged: an input run's length"},
        {"the run count", RunsAt, 200, kit::ReplayVerdict::Damaged, "damaged: the input runs are cut short"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<uint8_t> bytes = good;
        ASSERT_LT(c.offset, bytes.size());
        bytes[c.offset] = c.value;
        std::string why;
        EXPECT_EQ(Decode(bytes, &why), c.verdict);
        // Searching backwards from position 0 matches at the start alone, so a table entry may
        // give just the beginning of the reason.
        EXPECT_EQ(why.rfind(c.reason, 0), 0u) << why;
        EXPECT_EQ(why.find('\n'), std::string::npos);
    }
    std::string why;
    EXPECT_EQ(Decode(good, &why, "1.0.1"), kit::ReplayVerdict::OtherGame);
    EXPECT_EQ(why, "made by Tessel 1.0.0, this is Tessel 1.0.1");
}

TEST(ReplayFormat, ARunLengthLongerThanItNeedsIsDamage) {
    // 1 written in two bytes (0x81 0x00) instead of one: every field has one
    // encoding, so that what a reader accepts writes back the same.
    std::vector<uint8_t> bytes = kit::EncodeReplay(SampleReplay());
    // The first run starts after the four-byte run count. 0x81 carries the value 1 plus the bit
    // that announces another byte.
    bytes[RunsAt + 4] = 0x81;
    // The inserted zero adds nothing to the value and moves the rest along by one byte. The runs
    // are under no checksum, so the length rule has to refuse this by itself.
    bytes.insert(bytes.begin() + static_cast<long>(RunsAt + 5), 0x00);
    std::string why;
    EXPECT_EQ(Decode(bytes, &why), kit::ReplayVerdict::Damaged);
    EXPECT_EQ(why, "damaged: an input run's length");
}

TEST(ReplayFormat, AChangedKeyIsNoDamage) {
    // The runs lie outside both checksums: another key is another match,
    // which the playback reports by its frame. That holds too where the
    // change makes two neighbouring runs alike, which a writer never makes.
    for (uint8_t keys : {0x20, 0x01}) {
        std::vector<uint8_t> bytes = kit::EncodeReplay(SampleReplay());
        // The first run takes three bytes and the second's length one, so this is the low byte of
        // the second's keys. 0x20 gives 0x0020, while 0x01 gives 0x0001, the same keys as the
        // first run.
        bytes[RunsAt + 4 + 1 + 3] = keys;   // the second run's keys
        EXPECT_EQ(Decode(bytes), kit::ReplayVerdict::Good) << int{keys};
    }
}

TEST(ReplayFormat, EveryCutAndEveryExtraByteIsRefused) {
    const std::vector<uint8_t> good = kit::EncodeReplay(SampleReplay());
    for (size_t length = 0; length < good.size(); ++length) {
        // A copy of exactly that length, so that a read past it is caught by
        // the sanitizers.
        const std::vector<uint8_t> cut(good.begin(), good.begin() + static_cast<long>(length));
        std::string why;
        // Which refusal applies may depend on where the cut falls, so the test rules out Good and
        // asks for some reason.
        EXPECT_NE(Decode(cut, &why), kit::ReplayVerdict::Good) << length;
        EXPECT_FALSE(why.empty());
    }
    std::vector<uint8_t> longer = good;
    longer.push_back(0);
    std::string why;
    EXPECT_EQ(Decode(longer, &why), kit::ReplayVerdict::Damaged);
    EXPECT_EQ(why, "damaged: bytes after the end record");
}

// Sets header bytes and puts the header's checksum right again, as a
// careless or hostile writer would.
std::vector<uint8_t> WithHeaderBytes(std::vector<uint8_t> bytes, size_t offset, std::vector<uint8_t> values) {
    // The vector came in by value, so the caller's bytes stay as they were. The copy overwrites in
    // place and does not grow the vector: offset plus values must fit inside it.
    std::copy(values.begin(), values.end(), bytes.begin() + static_cast<long>(offset));
    const uint32_t crc = kit::Crc32(0, std::span<const uint8_t>(bytes).first(kit::ReplayHeaderSize));
    // Stores the checksum low byte first, so 0x11223344 becomes 44 33 22 11. The multiplication
    // binds tighter than the shift.
    for (int i = 0; i < 4; ++i) bytes[kit::ReplayHeaderSize + i] = static_cast<uint8_t>(crc >> 8 * i);
    return bytes;
}

TEST(ReplayFormat, OutOfRangeHeaderFieldsAreDamage) {
    struct Case {
        const char* what;
        size_t offset;
        std::vector<uint8_t> values;
    };
    // Values are single bytes or little-endian words: 0xFE is -2 as a signed byte, where -1 is
    // still valid, and 0x71 0x02 is 625, one past the generator's 624 words. The version field is
    // 16 bytes from offset 12. Sixteen letters leave no room for its final zero, and "1.0.0" ends
    // at offset 17, so a letter at 22 lies in what must be zero padding.
    const Case cases[] = {
        {"header size", 10, {0x35, 0x0B}},
        {"speed 0", 28, {0}},
        {"CPU level 100", 29, {100}},
        {"mode flag bit 7", 30, {0x80}},
        {"phase 6", 31, {6}},
        {"drift 2", 32, {2}},
        {"reserved byte", 33, {1}},
        {"block kind 100", 44 + 3, {100}},
        {"block kind -2", 44 + 3, {0xFE}},
        {"contact class 4", 144 + 3, {4}},
        {"generator position 625", 352 + 4 * 624, {0x71, 0x02, 0, 0}},
        {"a game version without its end", 12, std::vector<uint8_t>(16, 'v')},
        {"bytes after the game's version", 12 + 10, {'x'}},
    };
    const std::vector<uint8_t> good = kit::EncodeReplay(SampleReplay());
    std::string why;
    // Speed is already 9, so this changes nothing but recomputes the checksum. It proves the
    // helper right; otherwise the cases below could be refused for a bad checksum and still pass.
    ASSERT_EQ(Decode(WithHeaderBytes(good, 28, {9}), &why), kit::ReplayVerdict::Good) << why;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(Decode(WithHeaderBytes(good, c.offset, c.values), &why, nullptr), kit::ReplayVerdict::Damaged);
        EXPECT_EQ(why.rfind("damaged: ", 0), 0u) << why;
    }
}

TEST(ReplayFormat, TheEndMustFitTheRunsAndTheChecks) {
    kit::Replay replay = SampleReplay();
    // The encoder writes the contradiction as given, under a correct checksum, so the reader must
    // add up 1 + 127 + 2 itself.
    replay.end.frames = 131;   // the runs hold 130
    std::string why;
    EXPECT_EQ(Decode(kit::EncodeReplay(replay), &why), kit::ReplayVerdict::Damaged);
    EXPECT_EQ(why, "damaged: the input runs do not add up to the frame count");
    replay = SampleReplay();
    // One check remains where 130 frames call for two.
    replay.checks.pop_back();
    EXPECT_EQ(Decode(kit::EncodeReplay(replay), &why), kit::ReplayVerdict::Damaged);
    EXPECT_EQ(why, "damaged: the number of checks");
}

TEST(ReplayRandomState, ARestoredGeneratorDrawsWhatTheOriginalDraws) {
    // The counts gather around 624, the number of words saved ahead of the position, and add a
    // fresh generator and one far along.
    for (int drawn_before : {0, 1, 623, 624, 625, 5000}) {
        SCOPED_TRACE(drawn_before);
        KitSeedRandom(7);
        for (int i = 0; i < drawn_before; ++i) KitRandom(1000);
        uint32_t state[KitRandomStateWords];
        KitSaveRandomState(state);
        std::vector<int> original;
        for (int i = 0; i < 2000; ++i) original.push_back(KitRandom(99));
        // Moves the generator somewhere else, so that the second series can match only if the
        // restore really brings the state back.
        KitSeedRandom(12345);   // something else in between
        KitRandom(5);
        ASSERT_EQ(KitRestoreRandomState(state), 0);
        std::vector<int> restored;
        for (int i = 0; i < 2000; ++i) restored.push_back(KitRandom(99));
        EXPECT_EQ(original, restored);
    }
    uint32_t state[KitRandomStateWords] = {};
    // The last word is the position in the generator's 624 words, and 625 lies outside them.
    state[KitRandomStateWords - 1] = 625;
    KitSeedRandom(3);
    const int expected = [] { KitSeedRandom(3); return KitRandom(1000000); }();
    // Starts the same series again: the draw after the refusal equals `expected` only if the
    // refused state left the generator alone.
    KitSeedRandom(3);
    EXPECT_EQ(KitRestoreRandomState(state), -1);
    EXPECT_EQ(KitRandom(1000000), expected) << "a refused state changes nothing";
}

TEST(ReplayFuzzSeeds, EverySeedHoldsTheReadersPromises) {
    int seeds = 0;
    for (const auto& entry : std::filesystem::directory_iterator(REPLAY_FUZZ_SEEDS)) {
        std::ifstream in(entry.path(), std::ios::binary);
        const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        CheckReplayBytes(bytes.data(), bytes.size());
        ++seeds;
    }
    // An empty seed folder would otherwise pass without testing anything.
    EXPECT_GT(seeds, 0);
}

}  // namespace
