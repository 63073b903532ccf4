// The archive-aware file set: every open first looks for an archive standing
// for a folder of the path, and serves the path from it; without one, the
// loose file is opened with the plain set. Handles are slot | 0xF0000000.
#include <unistd.h>

#include <array>
#include <cstdint>
#include <memory>
#include <mutex>
#include <new>

#include "archive/archive_access.h"
#include "archive/entry_stream.h"
#include "archive/plain_file_ops.h"

// The listing half of the set is declared here, and its definitions are in archive_listing.cpp, so
// that the table below can hold all twelve operations. An open turns a path into a table slot that
// wraps either a plain handle or an entry stream, and the other handle operations find that slot
// again and pass the call to whichever of the two it holds. An archived file keeps one reference
// on its archive from open to close.
FindHandle ArchiveFindFirst(const char* pattern, FoundFile* found);
int ArchiveFindNext(FindHandle handle, FoundFile* found);
int ArchiveFindClose(FindHandle handle);

namespace {

// Either `plain` or the pair `archive_index` and `stream` is in use, as `in_archive` tells. The
// slot owns the reference on the archive.
struct OpenFileSlot {
    bool in_archive = false;
    FileHandle plain = 0;
    int archive_index = -1;
    EntryStream stream;
};

std::array<std::unique_ptr<OpenFileSlot>, OpenFileSlotCount> g_open_files;
int g_open_count = 0;
int g_first_free = 0;  // no slot below this one is empty

constexpr const char* TooManyFilesMessage = "同時に開けるファイルの数が限界を超えました\n";
constexpr const char* NoMemoryMessage = "ファイルの情報を格納するメモリの確保に失敗しました\n";

// Tag, range and occupancy are checked in turn, so 0, a foreign handle and a closed one all give
// nullptr. 0xF0000005 leads to slot 5, for as long as that slot is occupied.
OpenFileSlot* SlotOf(FileHandle handle) {
    if ((handle & ~ArchiveHandleSlotMask) != ArchiveHandleTag) return nullptr;
    const uint32_t slot = handle & ArchiveHandleSlotMask;
    if (slot >= static_cast<uint32_t>(OpenFileSlotCount)) return nullptr;
    return g_open_files[slot].get();
}

struct TablesLock {
    TablesLock() { LockArchiveTables(); }
    ~TablesLock() { UnlockArchiveTables(); }
};

// Returns 0 on failure. The lock is held from the search for an index to the storing of the slot,
// so no other open can take the same index or change the registry in between.
FileHandle ArchiveOpen(const char* path, int use_cache, int /*spare*/, int async) {
    if (!ArchiveLayerStarted()) StartArchiveLayer();
    if (path == nullptr) return 0;
    TablesLock lock;
    if (g_open_count >= OpenFileSlotCount) {
        WriteArchiveErrorLog(TooManyFilesMessage);
        return 0;
    }
    // The search can begin at g_first_free because every slot below it is taken.
    int index = g_first_free;
    while (index < OpenFileSlotCount && g_open_files[index]) ++index;
    // Allocated before the path is resolved, so running out of memory leaves no archive reference
    // or open file to undo. The early returns below free it through the unique_ptr.
    std::unique_ptr<OpenFileSlot> slot(new (std::nothrow) OpenFileSlot);
    if (index == OpenFileSlotCount || !slot) {
        WriteArchiveErrorLog(NoMemoryMessage);
        return 0;
    }
    int archive_index = -1;
    std::string inner;
    switch (ResolveArchive(path, archive_index, inner)) {
    case Resolution::Failed: return 0;  // a full path past 255 characters
    case Resolution::NoArchive:
        slot->plain = PlainFileOps().open(path, use_cache, 1, async);
        if (slot->plain == 0) return 0;
        break;
    case Resolution::InArchive:
        // Once an archive stands for a folder of the path, the loose file is
        // not tried.
        slot->in_archive = true;
        slot->archive_index = archive_index;
        if (!OpenEntry(slot->stream, *ArchiveInSlot(archive_index), inner.c_str(), async != 0)) {
            // ResolveArchive left one reference on the archive. With no slot stored, no later
            // close would give it back.
            ReleaseArchive(archive_index);
            return 0;
        }
        break;
    }
    g_open_files[index] = std::move(slot);
    ++g_open_count;
    // Slots from the old g_first_free up to `index` were found occupied and `index` is now too, so
    // the next empty one can only be above.
    g_first_free = index + 1;
    return static_cast<FileHandle>(index) | ArchiveHandleTag;
}

// The stream is closed while the archive is still referenced, and the slot is destroyed last
// because both steps read it.
int ArchiveClose(FileHandle handle) {
    TablesLock lock;
    OpenFileSlot* slot = SlotOf(handle);
    if (!slot) return -1;
    if (slot->in_archive) {
        CloseEntry(slot->stream);
        ReleaseArchive(slot->archive_index);
    } else {
        PlainFileOps().close(slot->plain);
    }
    const int index = static_cast<int>(handle & ArchiveHandleSlotMask);
    g_open_files[index].reset();
    --g_open_count;
    // Keeps the lowest empty slot findable: with slots 0 to 9 taken, closing 3 sets this to 3, and
    // the next open gets 0xF0000003 again.
    if (index < g_first_free) g_first_free = index;
    return 0;
}

int32_t ArchiveTell(FileHandle handle) {
    OpenFileSlot* slot = SlotOf(handle);
    if (!slot) return -1;
    return slot->in_archive ? TellEntry(slot->stream) : PlainFileOps().tell(slot->plain);
}

int ArchiveSeek(FileHandle handle, int32_t offset, int origin) {
    OpenFileSlot* slot = SlotOf(handle);
    if (!slot) return -1;
    return slot->in_archive ? SeekEntry(slot->stream, offset, origin) : PlainFileOps().seek(slot->plain, offset, origin);
}

// Returns the number of whole elements, or -1 for a bad handle. A zero element size is answered
// early, since the code below divides by it.
int ArchiveRead(void* buffer, size_t size, size_t count, FileHandle handle) {
    OpenFileSlot* slot = SlotOf(handle);
    if (!slot) return -1;
    if (!slot->in_archive) return PlainFileOps().read(buffer, size, count, slot->plain);
    if (size == 0) return 0;
    // Bytes, not whole elements: the last partial element is delivered too.
    const size_t bytes = count > SIZE_MAX / size ? SIZE_MAX : size * count;
    const size_t delivered = ReadEntry(slot->stream, buffer, bytes);
    // With size 4 and count 3, 12 bytes are asked for. If 10 arrive, the result is 2, though all
    // 10 are in the buffer and the stream has delivered them.
    return static_cast<int>(delivered / size);
}

int ArchiveEof(FileHandle handle) {
    OpenFileSlot* slot = SlotOf(handle);
    if (!slot) return -1;
    return slot->in_archive ? EofEntry(slot->stream) : PlainFileOps().eof(slot->plain);
}

int ArchiveIsIdle(FileHandle handle) {
    OpenFileSlot* slot = SlotOf(handle);
    if (!slot) return -1;
    return slot->in_archive ? CompletePending(slot->stream) : PlainFileOps().is_idle(slot->plain);
}

int ArchiveSetCurrentDir(const char* path) { return PlainFileOps().set_current_dir(path); }
int ArchiveGetCurrentDir(char* buffer) { return PlainFileOps().get_current_dir(buffer); }

// The initializers are positional, so their order must follow the members of FileOps.
const FileOps ArchiveFileOpsTable = {
    ArchiveOpen, ArchiveClose, ArchiveTell, ArchiveSeek, ArchiveRead, ArchiveEof,
    ArchiveIsIdle, ArchiveSetCurrentDir, ArchiveGetCurrentDir, ArchiveFindFirst, ArchiveFindNext, ArchiveFindClose,
};

}  // namespace

const FileOps& ArchiveFileOps() { return ArchiveFileOpsTable; }

int ArchiveOpenFileCount() {
    TablesLock lock;
    return g_open_count;
}
