// An entry stream: one file inside a mounted archive, open for reading,
// delivering its contents unscrambled and, when compressed, expanded.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

#include "archive/archive.h"

struct EntryStream {
    const Archive* archive = nullptr;
    FileRecord record{};
    std::vector<uint8_t> expanded;  // whole contents of a compressed entry
    std::vector<uint8_t> packed;    // compressed bytes in flight (asynchronous mode)
    FileHandle file = 0;            // the stream's own plain handle on the archive file
    bool at_end = false;
    bool damaged = false;           // a compressed block that failed to expand after an asynchronous read
    int32_t position = 0;
    bool async = false;
    int in_flight = 0;              // 0 nothing, 1 compressed contents, 2 a data read
    uint64_t pending_offset = 0;
    uint8_t* pending_buffer = nullptr;
    size_t pending_length = 0;
};

// False when the path names no file of the archive, its data lies outside the
// archive, a buffer cannot be allocated or its compressed block is damaged.
bool OpenEntry(EntryStream& stream, const Archive& archive, const char* inner, bool async);
size_t ReadEntry(EntryStream& stream, void* destination, size_t length);
int SeekEntry(EntryStream& stream, int64_t offset, int origin);
int32_t TellEntry(EntryStream& stream);
int EofEntry(EntryStream& stream);
int CloseEntry(EntryStream& stream);
// The entry's is_idle: 1 when nothing is pending, 0 while a read is in flight.
int CompletePending(EntryStream& stream);
