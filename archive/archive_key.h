// The archive key: twelve bytes that every byte of an archive file is XORed
// with, repeating from file offset 0. The same operation scrambles and
// unscrambles, so the archive builder shares everything here.
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>

#include "archive/file_ops.h"

constexpr size_t ArchiveKeyLength = 12;
using ArchiveKey = std::array<uint8_t, ArchiveKeyLength>;

// The scrambler's constants. Archives are readable only by a build that uses
// the same values as the build that wrote them; never change them.
namespace archive_key_constants {
// Fills all twelve bytes, before the transforms, when there is no key string.
constexpr uint8_t DefaultFillByte = 0xC3;
// Fills all twelve bytes of the fallback key, which has no transforms.
constexpr uint8_t FallbackKeyByte = 0x9E;

enum class ByteOp : uint8_t { None, Complement, RotateLeft, Xor };
struct ByteStep {
    ByteOp op;
    uint8_t arg;  // rotation count or XOR value
};
struct ByteTransform {
    ByteStep first;
    ByteStep second;
};
// One transform per key position, applied to the byte laid out from the key
// string (or the default fill byte).
constexpr std::array<ByteTransform, ArchiveKeyLength> Transforms = {{
    {{ByteOp::RotateLeft, 3}, {ByteOp::None, 0}},
    {{ByteOp::Xor, 0x5A}, {ByteOp::None, 0}},
    {{ByteOp::Complement, 0}, {ByteOp::None, 0}},
    {{ByteOp::RotateLeft, 1}, {ByteOp::Xor, 0x3C}},
    {{ByteOp::Xor, 0xA7}, {ByteOp::RotateLeft, 5}},
    {{ByteOp::Complement, 0}, {ByteOp::RotateLeft, 2}},
    {{ByteOp::RotateLeft, 7}, {ByteOp::None, 0}},
    {{ByteOp::Xor, 0x96}, {ByteOp::None, 0}},
    {{ByteOp::RotateLeft, 4}, {ByteOp::Complement, 0}},
    {{ByteOp::Xor, 0x1F}, {ByteOp::RotateLeft, 6}},
    {{ByteOp::RotateLeft, 6}, {ByteOp::Xor, 0xC5}},
    {{ByteOp::Complement, 0}, {ByteOp::Xor, 0x71}},
}};
}  // namespace archive_key_constants

// The key for a key string; nullptr (no key string) and "" give the same key.
// Only the first twelve bytes of a longer string count.
ArchiveKey DeriveKey(const char* key_string);

// Twelve bytes of the fallback key byte, tried when the derived key does not
// reveal an archive's magic.
ArchiveKey FallbackKey();

// XORs `length` bytes in place with the key stream; `position` is the file
// offset of buffer[0]. Applying it twice restores the bytes.
void ApplyKey(void* buffer, size_t length, uint64_t position, const ArchiveKey& key);

// Reads `length` bytes from a plain handle at its current position as one
// element, waits until the handle is idle, and unscrambles them with the
// position taken before the read. False when the bytes could not all be read.
bool ReadUnscrambled(FileHandle handle, void* buffer, size_t length, const ArchiveKey& key);
