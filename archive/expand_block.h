// The expander for compressed archive blocks: a 9-byte head (expanded_size,
// block_size, escape byte) and an LZ77 token stream (docs/archive-format.md).
#pragma once
#include <cstddef>
#include <cstdint>
#include <functional>

// Expands `block` (`block_capacity` bytes available) into `output`
// (`output_capacity` bytes) and gives expanded_size. With `output` nullptr it
// reads only the head and gives expanded_size, so the caller can size the
// buffer. Gives -1 for a damaged block: a head or token stream that does not
// fit in block_capacity, block_size below 9, expanded_size above
// output_capacity, a code whose low bits are 3, a back-reference before the
// start of the output, output past expanded_size or ending short of it.
// Never reads outside the block nor writes outside the output.
int64_t ExpandBlock(const uint8_t* block, size_t block_capacity, uint8_t* output, size_t output_capacity);

// The head of a block; false when fewer than 9 bytes are available.
struct BlockHead {
    uint32_t expanded_size;
    uint32_t block_size;
    uint8_t key_code;
};
bool ReadBlockHead(const uint8_t* block, size_t block_capacity, BlockHead& head);

// Expands a block piece by piece, for a reader that cannot hold a whole entry
// (the archive tool): the tokens are read in pieces of at most `input_piece`
// bytes and the output is handed on in pieces, holding only the last 16 MiB
// that a back-reference can reach. Memory stays below 33 MiB plus the input
// piece whatever the block claims. The bytes and the verdict on damage are
// ExpandBlock's, for a block of `head.block_size` bytes, except that output
// before the damage has already been handed on when the damage is found.
enum class PieceExpansion { Expanded, Damaged, ReadFailed, WriteFailed };
struct PieceExpanderIo {
    // Fills `length` bytes with the next tokens (the bytes after the head);
    // false when they cannot be read.
    std::function<bool(uint8_t* into, size_t length)> read_tokens;
    // Takes the next piece of output; false stops the expansion.
    std::function<bool(const uint8_t* bytes, size_t length)> write_output;
};
PieceExpansion ExpandBlockInPieces(const BlockHead& head, const PieceExpanderIo& io,
                                   size_t input_piece = size_t{1} << 20);
