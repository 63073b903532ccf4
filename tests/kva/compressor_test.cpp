// The compressor against the archive layer's expander: exact round trips on
// inputs chosen to reach every corner of the token format.
#include <gtest/gtest.h>

#include <algorithm>
#include <numeric>
#include <random>

#include "archive/expand_block.h"
#include "tests/kva/block_tokens.h"
#include "tools/kva/writer/lz_compress.h"

namespace {

using Bytes = std::vector<uint8_t>;

Bytes Random(size_t size, uint32_t seed) {
    std::mt19937 rng(seed);
    Bytes bytes(size);
    for (auto& b : bytes) b = static_cast<uint8_t>(rng());
    return bytes;
}

Bytes Expand(const Bytes& block) {
    const int64_t size = ExpandBlock(block.data(), block.size(), nullptr, 0);
    EXPECT_GE(size, 0);
    Bytes out(static_cast<size_t>(std::max<int64_t>(size, 0)));
    EXPECT_EQ(ExpandBlock(block.data(), block.size(), out.data(), out.size()), size);
    return out;
}

void ExpectRoundTrip(const Bytes& input, int level) {
    const Bytes block = kva::CompressBlock(input, level);
    ASSERT_GE(block.size(), archive_format::BlockHeadSize);
    EXPECT_EQ(archive_format::ReadU32(block.data()), input.size());
    EXPECT_EQ(archive_format::ReadU32(block.data() + 4), block.size());
    EXPECT_EQ(block[8], kva::LeastFrequentByte(input));
    EXPECT_TRUE(Expand(block) == input) << "level " << level << ", " << input.size() << " bytes";
}

// `prefix`, then `gap` bytes, then the first `length` bytes of prefix again,
// followed by a byte that differs from what followed them the first time.
Bytes RepeatAfter(size_t length, size_t gap, uint32_t seed) {
    Bytes input = Random(length + 1, seed);
    const Bytes filler = Random(gap - length - 1, seed + 1);
    input.insert(input.end(), filler.begin(), filler.end());
    input.insert(input.end(), input.begin(), input.begin() + static_cast<ptrdiff_t>(length));
    input.push_back(static_cast<uint8_t>(input[length] ^ 0x55));
    return input;
}

class EveryLevel : public ::testing::TestWithParam<int> {};

TEST_P(EveryLevel, RoundTripsTrickyInputs) {
    const int level = GetParam();
    Bytes period3;
    for (int i = 0; i < 30000; ++i) period3.push_back("abc"[i % 3]);
    Bytes text;
    const char* words[] = {"tessel ", "block ", "paddle ", "ball ", "score ", "\n", "combo "};
    std::mt19937 rng(7);
    while (text.size() < 50000) {
        const char* w = words[rng() % 7];
        text.insert(text.end(), w, w + strlen(w));
    }
    const Bytes cases[] = {
        {},
        {0x42},
        Bytes(100000, 0),          // one byte value: a single reference run
        Bytes(9000, 0xFF),
        period3,                   // overlapping copies of distance 3
        text,
        Random(70000, 1),          // nothing to find
        RepeatAfter(35, 300, 2),   // lengths around the extra length byte
        RepeatAfter(36, 300, 3),
        RepeatAfter(8195, 9000, 4),
        RepeatAfter(8196, 9000, 5),
        RepeatAfter(40, 256, 6),   // distances around the field sizes
        RepeatAfter(40, 257, 7),
        RepeatAfter(40, 65536, 8),
        RepeatAfter(40, 65537, 9),
    };
    for (const Bytes& input : cases) ExpectRoundTrip(input, level);
}

TEST_P(EveryLevel, RoundTripsRandomMixtures) {
    std::mt19937 rng(100 + GetParam());
    for (int round = 0; round < 40; ++round) {
        Bytes input;
        const size_t target = rng() % 20000;
        while (input.size() < target) {
            switch (rng() % 4) {
            case 0: input.push_back(static_cast<uint8_t>(rng() % 4)); break;  // few distinct bytes
            case 1: input.insert(input.end(), rng() % 300, static_cast<uint8_t>(rng()));
                break;
            case 2: if (!input.empty()) {  // copy of an earlier stretch, maybe overlapping
                    const size_t from = rng() % input.size();
                    const size_t length = rng() % 600;
                    for (size_t k = 0; k < length; ++k) input.push_back(input[from + k]);
                }
                break;
            default: input.push_back(static_cast<uint8_t>(rng()));
            }
        }
        ExpectRoundTrip(input, GetParam());
    }
}

INSTANTIATE_TEST_SUITE_P(Levels, EveryLevel, ::testing::Range(kva::MinLevel, kva::MaxLevel + 1));

// The references chosen for a single repeat: its full length at its distance,
// split only where a length exceeds 8195.
TEST(CompressorReach, UsesWholeLengthsAndDistances) {
    struct Case {
        size_t length, gap;
        std::vector<Reference> expected;
    } cases[] = {
        {35, 300, {{35, 300}}},
        {36, 300, {{36, 300}}},
        {8195, 9000, {{8195, 9000}}},
        {8196, 9000, {{8195, 9000}}},  // the last byte cannot be a reference of its own
        {8230, 9000, {{8195, 9000}, {35, 9000}}},
        {40, 256, {{40, 256}}},
        {40, 257, {{40, 257}}},
        {40, 65536, {{40, 65536}}},
        {40, 65537, {{40, 65537}}},
    };
    for (const Case& c : cases) {
        for (int level : {2, kva::MaxLevel}) {
            const Bytes input = RepeatAfter(c.length, c.gap, static_cast<uint32_t>(c.length + c.gap));
            std::vector<Reference> refs = ReferencesOf(kva::CompressBlock(input, level));
            // Chance matches inside random data are short and near; keep the repeat's.
            std::erase_if(refs, [](const Reference& r) { return r.length < 12; });
            ASSERT_EQ(refs.size(), c.expected.size()) << c.length << " at " << c.gap << ", level " << level;
            for (size_t i = 0; i < refs.size(); ++i) {
                EXPECT_EQ(refs[i].length, c.expected[i].length) << c.length << " at " << c.gap;
                EXPECT_EQ(refs[i].distance, c.expected[i].distance) << c.length << " at " << c.gap;
            }
        }
    }
}

// A piece refers back across itself and at most PieceReach bytes before its
// start; a repeat one byte farther is written as literals. (Zeros in between
// keep this quick.)
TEST(CompressorReach, FarthestDistance) {
    for (size_t gap : {kva::PieceReach, kva::PieceReach + 1}) {
        Bytes input(kva::PieceSize + 64, 0);
        const Bytes repeat = Random(64, 11);
        std::copy(repeat.begin(), repeat.end(), input.begin() + static_cast<ptrdiff_t>(kva::PieceSize - gap));
        std::copy(repeat.begin(), repeat.end(), input.begin() + static_cast<ptrdiff_t>(kva::PieceSize));
        for (int level : {kva::MinLevel, kva::MaxLevel}) {
            const Bytes block = kva::CompressBlock(input, level);
            EXPECT_TRUE(Expand(block) == input);
            const std::vector<Reference> refs = ReferencesOf(block);
            const bool found = std::any_of(refs.begin(), refs.end(), [&](const Reference& r) {
                return r.length == 64 && r.distance == gap;
            });
            EXPECT_EQ(found, gap <= kva::PieceReach) << gap << ", level " << level;
            for (const Reference& r : refs) EXPECT_LE(r.distance, kva::PieceSize + kva::PieceReach);
        }
    }
}

// Random data is searched sparsely once nothing matches in it, yet a copy
// of an earlier stretch of it is still found at its whole length and exact
// distance: near (the tree's window), just beyond it, and far beyond, for
// short and long copies, at every cheapest-parse level.
TEST(CompressorReach, FindsCopiesInsideRandomData) {
    struct Case {
        size_t length, distance;
    } cases[] = {
        {24, 1000}, {64, 1000}, {64, 65537}, {64, 300000}, {300, 300000}, {64, 900000}, {5000, 900000},
    };
    for (const Case& c : cases) {
        Bytes input = Random(c.distance + c.length + 5000, static_cast<uint32_t>(c.length * 7 + c.distance));
        const size_t copy_at = input.size() - c.length - 2000;
        std::copy_n(input.begin() + static_cast<ptrdiff_t>(copy_at - c.distance), c.length,
                    input.begin() + static_cast<ptrdiff_t>(copy_at));
        // The bytes around the copy differ from those around its source.
        input[copy_at - 1] = static_cast<uint8_t>(input[copy_at - 1 - c.distance] ^ 1);
        input[copy_at + c.length] = static_cast<uint8_t>(input[copy_at + c.length - c.distance] ^ 1);
        for (int level = 5; level <= kva::MaxLevel; ++level) {
            const Bytes block = kva::CompressBlock(input, level);
            EXPECT_TRUE(Expand(block) == input) << c.length << " at " << c.distance << ", level " << level;
            std::vector<Reference> refs = ReferencesOf(block);
            std::erase_if(refs, [](const Reference& r) { return r.length < 12; });
            size_t covered = 0;
            for (const Reference& r : refs) {
                EXPECT_EQ(r.distance, c.distance) << c.length << " at " << c.distance << ", level " << level;
                covered += r.length;
            }
            EXPECT_EQ(covered, c.length) << c.length << " at " << c.distance << ", level " << level;
        }
    }
}

// Each byte value in turn is made the rarest: it becomes the escape byte,
// its one literal is doubled, and the block still expands exactly.
TEST(CompressorEscape, EveryValueCanBeTheEscape) {
    for (int value = 0; value < 256; ++value) {
        // Every other value three times over, in a different order each round.
        Bytes input;
        for (int round = 0; round < 3; ++round)
            for (int b = 0; b < 256; ++b) {
                const auto byte = static_cast<uint8_t>(b * 7 + round * 37);
                if (byte != value) input.push_back(byte);
            }
        input.insert(input.begin() + 300, static_cast<uint8_t>(value));
        // A stretch holding the escape value again, to be referred back to.
        input.insert(input.end(), input.begin() + 250, input.begin() + 450);
        const Bytes block = kva::CompressBlock(input, kva::MaxLevel);
        EXPECT_EQ(block[8], value);
        EXPECT_TRUE(Expand(block) == input) << "escape " << value;
    }
}

TEST(CompressorEscape, LeastFrequentByteTakesTheLowestOnATie) {
    EXPECT_EQ(kva::LeastFrequentByte({}), 0);
    Bytes all(256);
    std::iota(all.begin(), all.end(), 0);
    all.push_back(0);
    EXPECT_EQ(kva::LeastFrequentByte(all), 1);
}

TEST(CompressorRatio, HigherLevelsNeverLoseOnText) {
    Bytes text;
    std::mt19937 rng(3);
    const char* words[] = {"alpha ", "beta ", "gamma ", "delta ", "epsilon ", "zeta ", "eta ", "theta\n"};
    while (text.size() < 200000) {
        const char* w = words[rng() % 8];
        text.insert(text.end(), w, w + strlen(w));
    }
    const size_t fastest = kva::CompressBlock(text, kva::MinLevel).size();
    const size_t smallest = kva::CompressBlock(text, kva::MaxLevel).size();
    EXPECT_LT(smallest, fastest);
    EXPECT_LT(smallest * 3, text.size());
}

}  // namespace
