// The compressor for archive entries: one input becomes one compressed block
// (9-byte head, then LZ77 tokens introduced by a per-block escape byte) that
// ExpandBlock turns back into exactly the input.
#pragma once
#include <cstddef>
#include <cstdint>
#include <span>
#include <stdexcept>
#include <vector>

namespace kva {

// Levels trade speed for size: 1 and 2 parse greedily, 3 and 4 lazily, 5 to
// 9 choose the smallest parse over every match found (a longer search as the
// level rises).
constexpr int MinLevel = 1;
constexpr int MaxLevel = 9;
constexpr int DefaultLevel = 9;

// The largest input one block can describe: both sizes in the head are 32-bit,
// and escaped literals may make the block a little larger than its input.
constexpr size_t MaxBlockInput = 0xFF000000u;

// The byte value that occurs least often in `input` (the lowest such value on
// a tie); it becomes the block's escape byte, so escaped literals are rare.
uint8_t LeastFrequentByte(std::span<const uint8_t> input);

// A block is parsed in pieces of PieceSize input bytes, each of which may
// refer back at most PieceReach bytes before its own start. Pieces can then be
// compressed at the same time, and the finders' memory stays the same
// whatever the input's size; their tokens laid end to end are the block's,
// the same however many are compressed at once. Pieces of 4 MB let the
// anchors find far repeats across most files whole (with 1 MB pieces the
// media and a program came out 2 to 3% larger) and still keep every core
// busy on a large file.
constexpr size_t PieceReach = size_t{1} << 16;
constexpr size_t PieceSize = (size_t{1} << 22) - PieceReach;

// Pieces of an input of `size` bytes (none for an empty one).
size_t PieceCount(size_t size);

// The tokens of piece `index` of `input`, with `escape` (the whole input's
// LeastFrequentByte) as the escape byte.
std::vector<uint8_t> CompressPiece(std::span<const uint8_t> input, size_t index, uint8_t escape, int level);

// The block: its head, then every piece's tokens in order.
std::vector<uint8_t> JoinPieces(size_t input_size, uint8_t escape, std::span<const std::vector<uint8_t>> pieces);

// Compresses `input` at `level` (clamped to MinLevel..MaxLevel) into one block,
// one piece after another. Throws std::length_error for inputs above
// MaxBlockInput.
std::vector<uint8_t> CompressBlock(std::span<const uint8_t> input, int level);

}  // namespace kva
