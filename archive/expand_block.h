// The expander for compressed archive blocks: a 9-byte head (expanded_size,
// block_size, escape byte) and an LZ77 token stream (docs/archive-format.md).
#pragma once
#include <cstddef>
#include <cstdint>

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
