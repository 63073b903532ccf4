// The expander that kva reads entries with, tokens in and output out piece by
// piece, held to ExpandBlock: the same bytes and the same verdict on damage,
// wherever the pieces of input happen to cut the tokens.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>

#include "archive/archive_format.h"
#include "archive/expand_block.h"
#include "tools/kva/writer/lz_compress.h"

namespace {

using Bytes = std::vector<uint8_t>;

struct PieceRun {
    PieceExpansion result;
    Bytes output;
    size_t largest_read = 0;
};

PieceRun ExpandInPieces(const Bytes& block, size_t input_piece) {
    PieceRun run{};
    BlockHead head{};
    if (!ReadBlockHead(block.data(), block.size(), head)) {
        run.result = PieceExpansion::Damaged;
        return run;
    }
    size_t next = archive_format::BlockHeadSize;
    PieceExpanderIo io;
    io.read_tokens = [&](uint8_t* into, size_t length) {
        run.largest_read = std::max(run.largest_read, length);
        if (next + length > block.size()) return false;
        std::copy_n(block.begin() + static_cast<ptrdiff_t>(next), length, into);
        next += length;
        return true;
    };
    io.write_output = [&](const uint8_t* bytes, size_t length) {
        run.output.insert(run.output.end(), bytes, bytes + length);
        return true;
    };
    run.result = ExpandBlockInPieces(head, io, input_piece);
    return run;
}

// ExpandBlock's output, or nothing with false for a damaged block.
bool ExpandWhole(const Bytes& block, Bytes& out) {
    const int64_t size = ExpandBlock(block.data(), block.size(), nullptr, 0);
    if (size < 0) return false;
    out.assign(static_cast<size_t>(size), 0);
    return ExpandBlock(block.data(), block.size(), out.data(), out.size()) == size;
}

// Both expanders on one block, the pieces cut at every size given.
void ExpectSameAsWhole(const Bytes& block, const std::string& what) {
    Bytes whole;
    const bool sound = ExpandWhole(block, whole);
    for (size_t piece : {1, 6, 7, 13, 64, 1 << 20}) {
        const PieceRun run = ExpandInPieces(block, piece);
        // A block whose stated size runs past its bytes fails on the read.
        const bool read_past = archive_format::ReadU32(block.data() + 4) > block.size();
        if (sound) {
            EXPECT_EQ(run.result, PieceExpansion::Expanded) << what << ", pieces of " << piece;
            EXPECT_TRUE(run.output == whole) << what << ", pieces of " << piece;
        } else {
            EXPECT_EQ(run.result, read_past ? PieceExpansion::ReadFailed : PieceExpansion::Damaged)
                << what << ", pieces of " << piece;
        }
        EXPECT_LE(run.largest_read, std::max<size_t>(piece, 6)) << what;
    }
}

Bytes Block(uint32_t expanded_size, uint8_t key, const Bytes& tokens) {
    Bytes block(archive_format::BlockHeadSize, 0);
    archive_format::WriteU32(block.data(), expanded_size);
    archive_format::WriteU32(block.data() + 4, static_cast<uint32_t>(tokens.size() + archive_format::BlockHeadSize));
    block[8] = key;
    block.insert(block.end(), tokens.begin(), tokens.end());
    return block;
}

Bytes Text(size_t size, uint32_t seed) {
    std::mt19937 rng(seed);
    const char* words[] = {"block ", "paddle ", "ball ", "score\n", "combo ", "\xFF\xFE", "x"};
    Bytes bytes;
    while (bytes.size() < size) {
        const char* word = words[rng() % 7];
        bytes.insert(bytes.end(), word, word + strlen(word));
    }
    bytes.resize(size);
    return bytes;
}

TEST(PieceExpander, SameBytesAndVerdictsAsExpandBlock) {
    // Blocks of every token form, from the compressor and by hand.
    std::vector<std::pair<std::string, Bytes>> blocks = {
        {"text", kva::CompressBlock(Text(70000, 1), 5)},
        {"escape-valued literals", kva::CompressBlock(Bytes(3000, 0), 1)},
        {"empty", kva::CompressBlock(Bytes{}, 9)},
        {"length byte and three-byte distance", Block(15, 0x40, {'a', 'b', 'c', 'd', 0x40, 0x3E, 0x00, 0x03, 0x00, 0x00})},
        {"doubled escape at the end", Block(2, 'x', {'a', 'x', 'x'})},
        {"code with low bits 3", Block(9, 0xF0, {'z', 0xF0, 0x0B, 0x00})},
        {"reference before the start", Block(6, 0xF0, {'z', 0xF0, 0x08, 0x01})},
        {"output past the stated size", Block(5, 0xF0, {'z', 0xF0, 0x08, 0x00})},
        {"output short of the stated size", Block(7, 0xF0, {'z', 0xF0, 0x08, 0x00})},
        {"fields cut short by the end", Block(6, 0xF0, {'z', 0xF0, 0x0E})},
        {"escape as the last byte", Block(2, 0xF0, {'z', 0xF0})},
        {"block size below its head", [] {
             Bytes b = Block(0, 0, {});
             archive_format::WriteU32(b.data() + 4, 8);
             return b;
         }()},
    };
    for (const auto& [what, block] : blocks) ExpectSameAsWhole(block, what);

    // Damage anywhere in compressed text: one byte changed, or the block cut.
    std::mt19937 rng(7);
    const Bytes text = kva::CompressBlock(Text(5000, 2), 9);
    for (int round = 0; round < 300; ++round) {
        Bytes damaged = text;
        const size_t at = archive_format::BlockHeadSize + rng() % (text.size() - archive_format::BlockHeadSize);
        damaged[at] = static_cast<uint8_t>(rng());
        ExpectSameAsWhole(damaged, "byte " + std::to_string(at) + " changed");
    }
    Bytes cut = text;
    cut.resize(text.size() / 2);
    archive_format::WriteU32(cut.data() + 4, static_cast<uint32_t>(cut.size()));
    ExpectSameAsWhole(cut, "tokens cut in half");
}

// An output several times the window: a literal run longer than the farthest
// distance, then back-references that reach that far, across the hand-overs
// that move the window on.
TEST(PieceExpander, ReferencesReachTheFarthestDistanceAcrossHandOvers) {
    constexpr uint32_t Farthest = uint32_t{1} << 24;
    std::mt19937 rng(3);
    Bytes tokens(Farthest + 100);
    for (auto& byte : tokens) byte = static_cast<uint8_t>(rng() % 255);  // never the escape 0xFF
    // Length 8195 (c' 0xFE: length bits 31, a length byte, a three-byte
    // distance field), distance 2^24: a copy of the bytes 16 MiB back.
    const Bytes far_reference = {0xFF, 0xFE, 0xFF, 0xFF, 0xFF, 0xFF};
    size_t expanded = tokens.size();
    while (expanded < uint64_t{3} * Farthest) {
        tokens.insert(tokens.end(), far_reference.begin(), far_reference.end());
        expanded += 8195;
    }
    const Bytes block = Block(static_cast<uint32_t>(expanded), 0xFF, tokens);
    Bytes whole;
    ASSERT_TRUE(ExpandWhole(block, whole));
    const PieceRun run = ExpandInPieces(block, size_t{1} << 20);
    EXPECT_EQ(run.result, PieceExpansion::Expanded);
    EXPECT_TRUE(run.output == whole);

    // One byte farther than the output so far is damage, however far along.
    Bytes too_far = block;
    too_far.insert(too_far.begin() + archive_format::BlockHeadSize + Farthest - 1, {0xFF, 0xFE, 0xFF, 0xFF, 0xFF, 0xFF});
    archive_format::WriteU32(too_far.data(), static_cast<uint32_t>(expanded + 8195));
    archive_format::WriteU32(too_far.data() + 4, static_cast<uint32_t>(too_far.size()));
    EXPECT_EQ(ExpandInPieces(too_far, size_t{1} << 20).result, PieceExpansion::Damaged);
}

TEST(PieceExpander, AFailedWriteStopsIt) {
    const Bytes block = kva::CompressBlock(Text(40000, 4), 3);
    BlockHead head{};
    ASSERT_TRUE(ReadBlockHead(block.data(), block.size(), head));
    size_t next = archive_format::BlockHeadSize;
    PieceExpanderIo io;
    io.read_tokens = [&](uint8_t* into, size_t length) {
        std::copy_n(block.begin() + static_cast<ptrdiff_t>(next), length, into);
        next += length;
        return true;
    };
    int writes = 0;
    io.write_output = [&](const uint8_t*, size_t) { return ++writes > 1000; };
    EXPECT_EQ(ExpandBlockInPieces(head, io, 64), PieceExpansion::WriteFailed);
    EXPECT_EQ(writes, 1);
}

}  // namespace
