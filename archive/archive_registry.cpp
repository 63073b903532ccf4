// The registry of mounted archives, the one-entry memo of the last archive
// found, the walk that finds an archive for a path, and the layer's life cycle.
#include <array>
#include <atomic>
#include <cstring>
#include <memory>
#include <mutex>
#include <new>
#include <set>

#include "archive/archive_access.h"
#include "archive/plain_file_ops.h"

namespace {

// Maps a path to a mounted archive and the path inside it, mounting archives on demand into a
// fixed table of reference-counted slots. ResolveArchive builds a candidate archive name for each
// folder level and AcquireArchive finds it in the table or mounts it. A released archive stays
// mounted at count zero, so the next open reuses it, until a purge drops it. ResolveArchive,
// AcquireArchive, ReleaseArchive and ArchiveInSlot touch this shared state without locking, so
// callers bracket them with LockArchiveTables and UnlockArchiveTables.
struct ArchiveSlot {
    int32_t ref_count = 0;
    Archive archive;
    std::string path;  // the full candidate name the archive was mounted from
};

// For "\GAME\DATA.DXA" the prefix length is 10, the folder part "\GAME\DATA". The index is only a
// hint, since a purge may have emptied or refilled that slot.
struct LastArchive {
    std::string name;
    size_t prefix_length = 0;  // 0: no memo
    int index = -1;
};

std::array<std::unique_ptr<ArchiveSlot>, ArchiveSlotCount> g_registry;
int g_archive_count = 0;
LastArchive g_last;
// Recursive because AcquireArchive, running under its caller's lock, can reach
// PurgeUnreferencedArchives and ReportFailedMount, which lock again.
std::recursive_mutex g_lock;
std::atomic<bool> g_started{false};
std::atomic<ArchiveErrorLogHook> g_error_log{nullptr};
uint64_t g_candidates_tried = 0;
std::set<std::string> g_reported_failures;   // archives whose failed mount was logged

bool IsSeparator(char c) { return c == '\\' || c == '/'; }

// End of the component of `full` that starts at `from`.
size_t ComponentEnd(const std::string& full, size_t from, NameCharset charset) {
    size_t i = from;
    while (i < full.size() && !IsSeparator(full[i])) {
        // The second byte of a two-byte character can equal a backslash, so the pair is stepped
        // over whole.
        if (StartsTwoByteCharacter(charset, static_cast<uint8_t>(full[i])) && i + 1 < full.size())
            i += 2;
        else
            ++i;
    }
    return i;
}

// An archive file that is there but does not mount leaves its folder to the
// loose files, which may well be missing: the media then silently fail to
// load. Said once per archive, as the walk meets it again at every open.
void ReportFailedMount(const std::string& name, const char* why) {
    std::lock_guard<std::recursive_mutex> lock(g_lock);
    // A null reason means no such file, the normal case for most folders; it is not remembered, so
    // a damaged archive appearing there later is still reported.
    if (!why || !g_reported_failures.insert(name).second) return;
    const std::string message = "archive " + ResolvePathOnDisk(name.c_str()) + " did not mount: " + why;
    WriteArchiveErrorLog(message.c_str());
}

std::string CurrentExtension() {
    const char* extension = CurrentArchiveSettings().extension;
    return extension[0] ? extension : "DXA";
}

}  // namespace

void SetArchiveErrorLog(ArchiveErrorLogHook hook) { g_error_log.store(hook); }

void WriteArchiveErrorLog(const char* message) {
    // Loaded once, so a hook cleared by another thread cannot turn null between the test and the
    // call.
    if (ArchiveErrorLogHook hook = g_error_log.load()) hook(message);
}

void LockArchiveTables() { g_lock.lock(); }
void UnlockArchiveTables() { g_lock.unlock(); }
bool ArchiveLayerStarted() { return g_started.load(); }

// The pointer holds only while the slot is occupied; a reference on the slot keeps a purge from
// freeing it.
Archive* ArchiveInSlot(int slot) {
    if (slot < 0 || slot >= ArchiveSlotCount || !g_registry[slot]) return nullptr;
    return &g_registry[slot]->archive;
}

// On success the slot carries one more reference, which the caller gives back through
// ReleaseArchive; -1 leaves nothing to release.
int AcquireArchive(const std::string& name, int hint) {
    if (hint >= 0 && hint < ArchiveSlotCount && g_registry[hint] && g_registry[hint]->path == name) {
        ++g_registry[hint]->ref_count;
        return hint;
    }
    int empty = -1;
    // Stops once every occupied slot was seen. With slots 0 to 2 taken it ends before slot 3,
    // leaving `empty` at -1 for the second scan to fill.
    for (int slot = 0, seen = 0; slot < ArchiveSlotCount && seen < g_archive_count; ++slot) {
        if (!g_registry[slot]) {
            empty = slot;
            continue;
        }
        ++seen;
        if (g_registry[slot]->path == name) {
            ++g_registry[slot]->ref_count;
            return slot;
        }
    }
    if (g_archive_count == ArchiveSlotCount) {
        // Idle archives are evicted only when the table is full; if all are still referenced, the
        // call fails.
        PurgeUnreferencedArchives();
        if (g_archive_count == ArchiveSlotCount) return -1;
        empty = -1;
    }
    if (empty < 0)
        for (int slot = 0; slot < ArchiveSlotCount; ++slot)
            if (!g_registry[slot]) {
                empty = slot;
                break;
            }
    if (empty < 0) return -1;

    std::unique_ptr<ArchiveSlot> record(new (std::nothrow) ArchiveSlot);
    if (!record) return -1;
    ++g_candidates_tried;
    const ArchiveSettings& settings = CurrentArchiveSettings();
    const char* why = nullptr;
    // The record enters the table only after a successful mount, so a failure leaves the slot and
    // the count unchanged.
    if (MountArchive(record->archive, name.c_str(), settings.has_key_string ? settings.key_string : nullptr, &why) !=
        0) {
        ReportFailedMount(name, why);
        return -1;
    }
    record->ref_count = 1;
    record->path = name;
    g_registry[empty] = std::move(record);
    ++g_archive_count;
    return empty;
}

int ReleaseArchive(int slot) {
    if (slot < 0 || slot >= ArchiveSlotCount || !g_registry[slot] || g_registry[slot]->ref_count <= 0) return -1;
    --g_registry[slot]->ref_count;  // stays mounted until a purge
    return 0;
}

// The memo may still name an archive dropped here; AcquireArchive compares the path and mounts it
// again.
void PurgeUnreferencedArchives() {
    std::lock_guard<std::recursive_mutex> lock(g_lock);
    for (auto& slot : g_registry) {
        if (slot && slot->ref_count <= 0) {
            UnmountArchive(slot->archive);
            slot.reset();
            --g_archive_count;
        }
    }
}

Resolution ResolveArchive(const char* path, int& slot, std::string& inner) {
    std::string full;
    if (!MakeFullPath(path, full)) return Resolution::Failed;
    const NameCharset charset = ProcessNameCharset();

    // Under the folder last found: no walk.
    const size_t memo = g_last.prefix_length;
    // The separator test keeps "\GAME\DATA2\A" from matching a memo for "\GAME\DATA".
    if (memo != 0 && full.size() > memo && full.compare(0, memo, g_last.name, 0, memo) == 0 &&
        IsSeparator(full[memo])) {
        slot = AcquireArchive(g_last.name, g_last.index);
        if (slot < 0) return Resolution::NoArchive;
        inner = full.substr(memo + 1);
        return Resolution::InArchive;
    }

    // One candidate per folder level, from the outermost down.
    const std::string extension = CurrentExtension();
    std::string prefix = "\\";
    size_t from = 1;
    while (true) {
        const size_t end = ComponentEnd(full, from, charset);
        // The last component is never tried as a folder: "\GAME\DATA\A.OGG" gives "\GAME.DXA",
        // then "\GAME\DATA.DXA", then ends. If the first mounts, the second is not tried and the
        // inner path is "DATA\A.OGG".
        if (end == from || end >= full.size()) return Resolution::NoArchive;
        prefix.append(full, from, end - from);
        const std::string candidate = prefix + "." + extension;
        if (candidate.size() <= MaxFullPath) {
            const int found = AcquireArchive(candidate, -1);
            if (found >= 0) {
                g_last.name = candidate;
                g_last.prefix_length = prefix.size();
                g_last.index = found;
                slot = found;
                inner = full.substr(end + 1);
                return Resolution::InArchive;
            }
        }
        prefix += '\\';
        from = end + 1;
    }
}

int StartArchiveLayer() {
    std::lock_guard<std::recursive_mutex> lock(g_lock);
    if (g_started.load()) return -1;
    PurgeUnreferencedArchives();
    g_started.store(true);
    return 0;
}

int StopArchiveLayer() {
    std::lock_guard<std::recursive_mutex> lock(g_lock);
    if (!g_started.load()) return -1;
    // Archives still referenced survive the stop and stay mounted.
    PurgeUnreferencedArchives();
    g_started.store(false);
    return 0;
}

ArchiveLayerCounters CurrentArchiveLayerCounters() {
    std::lock_guard<std::recursive_mutex> lock(g_lock);
    ArchiveLayerCounters counters{};
    counters.mounted = g_archive_count;
    counters.candidates_tried = g_candidates_tried;
    counters.open_files = ArchiveOpenFileCount();
    return counters;
}

// Zero means mounted but idle; -1 means an empty or out-of-range slot.
int ArchiveReferenceCount(int slot) {
    std::lock_guard<std::recursive_mutex> lock(g_lock);
    if (slot < 0 || slot >= ArchiveSlotCount || !g_registry[slot]) return -1;
    return g_registry[slot]->ref_count;
}
