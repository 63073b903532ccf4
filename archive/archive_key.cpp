// Key derivation and the key stream.
#include "archive/archive_key.h"

#include <chrono>
#include <cstring>
#include <thread>

namespace {

using namespace archive_key_constants;

uint8_t ApplyStep(uint8_t value, ByteStep step) {
    switch (step.op) {
    case ByteOp::Complement: return static_cast<uint8_t>(~value);
    case ByteOp::RotateLeft: {
        const unsigned n = step.arg & 7u;
        return n == 0 ? value : static_cast<uint8_t>((value << n) | (value >> (8 - n)));
    }
    case ByteOp::Xor: return static_cast<uint8_t>(value ^ step.arg);
    case ByteOp::None: break;
    }
    return value;
}

// The key repeated over 48 bytes: a multiple of both 12 and 16, so the middle
// of ApplyKey can XOR whole 16-byte words with the pattern in step.
using Chunk16 = uint8_t __attribute__((vector_size(16)));

}  // namespace

ArchiveKey DeriveKey(const char* key_string) {
    ArchiveKey key;
    const size_t length = key_string ? strnlen(key_string, ArchiveKeyLength) : 0;
    // An empty key string counts as none: there is nothing to lay out.
    if (length == 0) {
        key.fill(DefaultFillByte);
    } else {
        // Whole copies end to end, then the start of one more copy.
        for (size_t i = 0; i < ArchiveKeyLength; ++i) key[i] = static_cast<uint8_t>(key_string[i % length]);
    }
    for (size_t i = 0; i < ArchiveKeyLength; ++i)
        key[i] = ApplyStep(ApplyStep(key[i], Transforms[i].first), Transforms[i].second);
    return key;
}

ArchiveKey FallbackKey() {
    ArchiveKey key;
    key.fill(FallbackKeyByte);
    return key;
}

void ApplyKey(void* buffer, size_t length, uint64_t position, const ArchiveKey& key) {
    auto* bytes = static_cast<uint8_t*>(buffer);
    size_t phase = static_cast<size_t>(position % ArchiveKeyLength);
    size_t i = 0;
    if (length >= 64) {
        // The pattern as seen from the current phase, 48 bytes long.
        alignas(16) uint8_t pattern[48];
        for (size_t j = 0; j < 48; ++j) pattern[j] = key[(phase + j) % ArchiveKeyLength];
        Chunk16 p0, p1, p2;
        memcpy(&p0, pattern, 16);
        memcpy(&p1, pattern + 16, 16);
        memcpy(&p2, pattern + 32, 16);
        for (; i + 48 <= length; i += 48) {
            Chunk16 a, b, c;
            memcpy(&a, bytes + i, 16);
            memcpy(&b, bytes + i + 16, 16);
            memcpy(&c, bytes + i + 32, 16);
            a ^= p0;
            b ^= p1;
            c ^= p2;
            memcpy(bytes + i, &a, 16);
            memcpy(bytes + i + 16, &b, 16);
            memcpy(bytes + i + 32, &c, 16);
        }
        // 48 is a multiple of 12: the phase is unchanged.
    }
    for (; i < length; ++i) {
        bytes[i] ^= key[phase];
        if (++phase == ArchiveKeyLength) phase = 0;
    }
}

bool ReadUnscrambled(FileHandle handle, void* buffer, size_t length, const ArchiveKey& key) {
    const FileOps& plain = PlainFileOps();
    const int32_t position = plain.tell(handle);
    if (position < 0) return false;
    if (length == 0) return true;
    const int got = plain.read(buffer, length, 1, handle);
    while (plain.is_idle(handle) == 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    if (got != 1) return false;
    ApplyKey(buffer, length, static_cast<uint64_t>(position), key);
    return true;
}
