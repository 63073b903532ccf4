// Entry streams. Compressed entries are expanded whole at open; stored
// entries are read from the archive on demand through the stream's own handle.
#include "archive/entry_stream.h"

#include <chrono>
#include <cstring>
#include <new>
#include <thread>

#include "archive/expand_block.h"

namespace {

using namespace archive_format;

// Counted from the start of the archive file or image. The sum is made in 64 bits so that it
// cannot wrap before OpenEntry checks it against the archive's size.
uint64_t EntryStart(const EntryStream& stream) {
    return uint64_t{stream.archive->data_start} + stream.record.data_offset;
}

void WaitForPending(EntryStream& stream) {
    while (CompletePending(stream) == 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

// The caller must have sized stream.expanded to data_size first. ExpandBlock's -1 for damage can
// never equal the recorded size, so one comparison covers both failures.
bool Expand(EntryStream& stream, const uint8_t* block, size_t block_size) {
    const int64_t size = ExpandBlock(block, block_size, stream.expanded.data(), stream.expanded.size());
    return size == static_cast<int64_t>(stream.record.data_size);
}

void ReleaseBuffers(EntryStream& stream) {
    // Swapping with an empty vector gives the memory back at once; clear() would keep the
    // capacity.
    std::vector<uint8_t>().swap(stream.expanded);
    std::vector<uint8_t>().swap(stream.packed);
}

}  // namespace

bool OpenEntry(EntryStream& stream, const Archive& archive, const char* inner, bool async) {
    stream = EntryStream{};
    FileRecord record;
    if (!FindFileRecord(archive, inner, record)) return false;
    // Only a pointer is kept, and later reads take the key, the image and data_start through it,
    // so the archive must outlive the stream.
    stream.archive = &archive;
    stream.record = record;
    stream.async = async;

    // The stored bytes must lie inside the archive, and a compressed block
    // must at least hold its head and expand to exactly the recorded size.
    const bool packed = record.IsPacked();
    const uint64_t stored = packed ? record.packed_size : record.data_size;
    const uint64_t available = archive.in_memory ? archive.image_size : archive.file_size;
    // Data starting at 950 with 100 stored bytes ends at 1050 and is refused in an archive of
    // 1000. The INT32_MAX limit keeps every position within the int32_t that TellEntry returns.
    if (EntryStart(stream) + stored > available || record.data_size > INT32_MAX) return false;
    if (packed && stored < BlockHeadSize) return false;

    if (!archive.in_memory) {
        stream.file = PlainFileOps().open(archive.path.c_str(), 0, 1, 0);
        if (stream.file == 0) return false;
    }
    // Once the handle is open, failures leave through here, so the handle is closed and the caller
    // gets back an empty stream.
    auto fail = [&] {
        if (stream.file) PlainFileOps().close(stream.file);
        stream = EntryStream{};
        return false;
    };
    if (!packed) return true;

    // The block's head must name the recorded size before the output buffer
    // is allocated, so a damaged head cannot ask for gigabytes.
    auto head_agrees = [&](const uint8_t* block) {
        BlockHead head;
        return ReadBlockHead(block, record.packed_size, head) && head.expanded_size == record.data_size &&
               head.block_size <= record.packed_size;
    };
    try {
        if (archive.in_memory) {
            const uint8_t* block = archive.memory_image + EntryStart(stream);
            if (!head_agrees(block)) return fail();
            // An entry in memory is expanded here even in asynchronous mode; in_flight stays 0, so
            // nothing later waits for it.
            stream.expanded.resize(record.data_size);
            // The image is held unscrambled while mounted.
            if (!Expand(stream, block, record.packed_size)) return fail();
            return true;
        }
        stream.packed.resize(record.packed_size);
    } catch (const std::bad_alloc&) {
        return fail();
    }
    const FileOps& plain = PlainFileOps();
    stream.pending_offset = EntryStart(stream);
    if (plain.seek(stream.file, static_cast<int32_t>(stream.pending_offset), 0) != 0) return fail();
    if (async) {
        if (plain.read(stream.packed.data(), stream.packed.size(), 1, stream.file) != 1) return fail();
        // From here the reader may still be writing into stream.packed, so it must not be resized
        // or freed until CompletePending has cleared in_flight.
        stream.in_flight = 1;
        // The plain reader may already be done; a damaged block then fails
        // the open as it does in synchronous mode.
        if (plain.is_idle(stream.file) == 1) {
            CompletePending(stream);
            if (stream.damaged) return fail();
        }
        // Success here does not yet vouch for a block still in flight; damage found later makes
        // the entry read as if it were empty.
        return true;
    }
    if (!ReadUnscrambled(stream.file, stream.packed.data(), stream.packed.size(), archive.key)) return fail();
    bool ok = head_agrees(stream.packed.data());
    if (ok) {
        try {
            stream.expanded.resize(record.data_size);
        } catch (const std::bad_alloc&) {
            ok = false;
        }
    }
    ok = ok && Expand(stream, stream.packed.data(), stream.packed.size());
    std::vector<uint8_t>().swap(stream.packed);
    if (!ok) return fail();
    return true;
}

int CompletePending(EntryStream& stream) {
    if (!stream.async || stream.in_flight == 0) return 1;
    const FileOps& plain = PlainFileOps();
    if (plain.is_idle(stream.file) == 0) return 0;
    if (stream.in_flight == 1) {
        // The key is applied in place, so this has to wait until the reader is idle, and
        // pending_offset tells ApplyKey where in the archive the bytes came from.
        ApplyKey(stream.packed.data(), stream.packed.size(), stream.pending_offset, stream.archive->key);
        BlockHead head;
        // A block_size larger than the packed bytes is not tested here; ExpandBlock refuses it
        // with -1.
        bool ok = ReadBlockHead(stream.packed.data(), stream.packed.size(), head) &&
                  head.expanded_size == stream.record.data_size;
        if (ok) {
            try {
                stream.expanded.resize(stream.record.data_size);
            } catch (const std::bad_alloc&) {
                ok = false;
            }
        }
        if (!ok || !Expand(stream, stream.packed.data(), stream.packed.size())) {
            // Nothing of a damaged block is delivered.
            stream.damaged = true;
            std::vector<uint8_t>().swap(stream.expanded);
        }
        std::vector<uint8_t>().swap(stream.packed);
    } else {
        // These are the caller's own bytes: the destination given to ReadEntry must stay valid,
        // and its contents are not usable, until this has run.
        ApplyKey(stream.pending_buffer, stream.pending_length, stream.pending_offset, stream.archive->key);
    }
    stream.in_flight = 0;
    return 1;
}

size_t ReadEntry(EntryStream& stream, void* destination, size_t length) {
    WaitForPending(stream);
    const uint32_t size = stream.damaged ? 0 : stream.record.data_size;
    // Once set, at_end holds until SeekEntry clears it.
    if (stream.at_end) return 0;
    // The end is flagged by a read that starts there, not by the one that reaches it: in a 10-byte
    // entry a read of 10 gives 10, and the next gives 0 and sets at_end.
    if (static_cast<uint32_t>(stream.position) >= size) {
        stream.at_end = true;
        return 0;
    }
    const size_t left = size - static_cast<uint32_t>(stream.position);
    if (length > left) length = left;
    if (length == 0) return 0;

    const uint64_t offset = EntryStart(stream) + static_cast<uint32_t>(stream.position);
    // A compressed entry always has a filled buffer here, since a size of 0, recorded or due to
    // damage, has already returned above.
    if (!stream.expanded.empty()) {
        memcpy(destination, stream.expanded.data() + stream.position, length);
    } else if (stream.archive->in_memory) {
        memcpy(destination, stream.archive->memory_image + offset, length);
    } else {
        const FileOps& plain = PlainFileOps();
        // Reads that follow on from each other find the handle already in place and skip the seek.
        if (static_cast<uint64_t>(plain.tell(stream.file)) != offset &&
            plain.seek(stream.file, static_cast<int32_t>(offset), 0) != 0)
            return 0;
        if (stream.async) {
            if (plain.read(destination, length, 1, stream.file) != 1) return 0;
            stream.pending_buffer = static_cast<uint8_t*>(destination);
            stream.pending_length = length;
            stream.pending_offset = offset;
            stream.in_flight = 2;
        } else if (!ReadUnscrambled(stream.file, destination, length, stream.archive->key)) {
            return 0;
        }
    }
    stream.at_end = false;
    // In asynchronous mode the position moves on and the full length is returned before the bytes
    // have arrived.
    stream.position += static_cast<int32_t>(length);
    return length;
}

int SeekEntry(EntryStream& stream, int64_t offset, int origin) {
    WaitForPending(stream);
    const int64_t size = stream.damaged ? 0 : stream.record.data_size;
    int64_t target = offset;
    if (origin == 1) target += stream.position;
    if (origin == 2) target += size;
    if (target < 0) target = 0;
    // Targets are clamped, not refused: with a size of 100, origin 2 and offset -30 give 70, while
    // offset 5 gives 100. The plain handle is left alone; the next ReadEntry moves it.
    if (target > size) target = size;
    stream.position = static_cast<int32_t>(target);
    stream.at_end = false;
    return 0;
}

int32_t TellEntry(EntryStream& stream) {
    WaitForPending(stream);
    return stream.position;
}

int EofEntry(EntryStream& stream) {
    WaitForPending(stream);
    return stream.at_end ? -1 : 0;
}

int CloseEntry(EntryStream& stream) {
    // The wait must come first, because a read in flight still writes into stream.packed or the
    // caller's buffer through this handle.
    WaitForPending(stream);
    ReleaseBuffers(stream);
    if (stream.file) PlainFileOps().close(stream.file);
    stream = EntryStream{};
    return 0;
}
