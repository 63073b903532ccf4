// Listings: inside an archive when an archive stands for the pattern's folder,
// otherwise from the file system through the plain set.
#include "archive/archive_listing.h"

#include <cstring>
#include <ctime>
#include <new>
#include <string>
#include <vector>

#include "archive/archive_access.h"

namespace {

// Seconds between 1601-01-01 and 1970-01-01.
constexpr int64_t FileTimeEpochOffset = 11644473600;

// Both bytes of a two-byte character are skipped, because the second may have the value of a
// lower-case letter: in Shift-JIS, 0x83 0x61 must not become 0x83 0x41.
void UpperCase(NameCharset charset, std::string& text) {
    for (size_t i = 0; i < text.size(); ++i) {
        const uint8_t byte = static_cast<uint8_t>(text[i]);
        if (StartsTwoByteCharacter(charset, byte) && i + 1 < text.size())
            ++i;
        else if (byte >= 'a' && byte <= 'z')
            text[i] = static_cast<char>(byte - 'a' + 'A');
    }
}

void FillDotEntry(FoundFile* found, const char* name) {
    memset(found, 0, sizeof(*found));
    strcpy(found->name, name);
    found->is_directory = 1;
}

// Clearing the record first leaves a zero after the name even when strncpy cuts a long one at the
// size limit. The size reported is data_size, whether or not the contents are packed.
void FillRecord(const Archive& archive, const FileRecord& record, FoundFile* found) {
    memset(found, 0, sizeof(*found));
    strncpy(found->name, WrittenNameOf(archive, record), sizeof(found->name) - 1);
    found->is_directory = record.IsDirectory() ? 1 : 0;
    found->size = record.data_size;
    found->size_high = 0;
    BreakDownFileTime(record.created, found->created);
    BreakDownFileTime(record.written, found->written);
}

// A plain listing or one inside an archive; the find handle is its address.
struct FindRecord {
    bool in_archive = false;
    int archive_index = -1;
    FindHandle plain = -1;
    ArchiveFind* inner = nullptr;
};

struct TablesLock {
    TablesLock() { LockArchiveTables(); }
    ~TablesLock() { UnlockArchiveTables(); }
};

}  // namespace

// Gives year, month, day, hour, minute and second in local time, or six zeros when the conversion
// fails.
void BreakDownFileTime(uint64_t file_time, uint32_t out[6]) {
    memset(out, 0, 6 * sizeof(uint32_t));
    // The input counts 100-nanosecond steps from 1601, so 10000000 of them make a second.
    // 116444736000000000 becomes 11644473600 and, less the offset, 0, the start of 1970 in UTC.
    const time_t seconds = static_cast<time_t>(static_cast<int64_t>(file_time / 10000000) - FileTimeEpochOffset);
    tm local{};
    if (!localtime_r(&seconds, &local)) return;
    out[0] = static_cast<uint32_t>(local.tm_year + 1900);
    out[1] = static_cast<uint32_t>(local.tm_mon + 1);
    out[2] = static_cast<uint32_t>(local.tm_mday);
    out[3] = static_cast<uint32_t>(local.tm_hour);
    out[4] = static_cast<uint32_t>(local.tm_min);
    out[5] = static_cast<uint32_t>(local.tm_sec);
}

// Compares byte by byte and does not fold case, so callers pass both strings upper-cased. For
// "A.TXT" and "*.TXT", the star moves to the first '.', and "TXT" is then compared one character
// at a time.
bool MatchPattern(NameCharset charset, const char* name, const char* pattern) {
    const char* n = name;
    const char* p = pattern;
    while (*n || *p) {
        const uint8_t byte = static_cast<uint8_t>(*p);
        // A two-byte character is compared as a pair, so its second byte is not taken for a
        // wildcard. The name's second byte is read only after the first has matched, which keeps
        // the read within the string.
        if (byte != 0 && StartsTwoByteCharacter(charset, byte) && p[1]) {
            if (n[0] != p[0] || n[1] != p[1]) return false;
            n += 2;
            p += 2;
        } else if (*p == '*') {
            while (*p == '*') ++p;
            // Stars at the end of the pattern accept whatever remains of the name.
            if (*p == 0) return true;
            const char* at = strchr(n, *p);
            if (at == nullptr) return false;
            n = at + 1;
            ++p;
        } else if (*p == '?') {
            if (*n == 0) return false;
            ++n;
            ++p;
        } else {
            if (*p != *n) return false;
            ++n;
            ++p;
        }
        if ((*n == 0) != (*p == 0)) return false;
    }
    return true;
}

// The caller gets a find object to pass to CloseArchiveFind, or nullptr when the folder cannot be
// entered, a part is too long or nothing matches. The object keeps a pointer to `archive`, which
// must outlive it.
ArchiveFind* FindFirstInArchive(const Archive& archive, const char* pattern, FoundFile* found) {
    if (!archive.mounted || pattern == nullptr) return nullptr;
    // Split at the last separator or colon outside two-byte characters.
    size_t split = std::string::npos;
    for (size_t i = 0; pattern[i]; ++i) {
        const uint8_t byte = static_cast<uint8_t>(pattern[i]);
        if (StartsTwoByteCharacter(archive.charset, byte) && pattern[i + 1]) {
            ++i;
            continue;
        }
        if (byte == '\\' || byte == '/' || byte == ':') split = i;
    }
    // "MEDIA\*.PNG" gives the folder "MEDIA" and the pattern "*.PNG". Without a separator the
    // folder is empty and ChangeDirectory is skipped.
    std::string directory = split == std::string::npos ? "" : std::string(pattern, split);
    std::string name = split == std::string::npos ? pattern : pattern + split + 1;
    if (directory.size() > MaxListingDirectory || name.size() > MaxListingPattern) return nullptr;
    // Names are matched in their upper-cased form, so the folder and the pattern have to be
    // brought to the same form.
    UpperCase(archive.charset, directory);
    UpperCase(archive.charset, name);

    ArchiveFind* find = new (std::nothrow) ArchiveFind;
    if (!find) return nullptr;
    find->archive = &archive;
    if (!directory.empty() && ChangeDirectory(archive, find->directory, directory.c_str()) != 0) {
        delete find;
        return nullptr;
    }
    memcpy(find->pattern, name.c_str(), name.size() + 1);
    // The first match comes from the same scan as later ones, which also leaves the index just
    // past it.
    if (FindNextInArchive(find, found) != 0) {
        delete find;
        return nullptr;
    }
    return find;
}

// Continues from the saved index and returns 0 with `found` filled, or -1 with `found` untouched
// when no item is left.
int FindNextInArchive(ArchiveFind* find, FoundFile* found) {
    if (find == nullptr || found == nullptr) return -1;
    const Archive& archive = *find->archive;
    const bool root = find->directory == RootDirectory;
    // The items: ".", ".." unless in the root, then the records in order.
    const int32_t dots = root ? 1 : 2;
    // A subfolder with 3 records has 5 items: 0 is ".", 1 is "..", and 2 to 4 are records 0 to 2.
    // Widening to 64 bits keeps the sum from overflowing.
    const int64_t items = dots + int64_t{DirectoryRecordCount(archive, find->directory)};
    const uint32_t first = DirectoryFirstRecord(archive, find->directory);
    for (int64_t item = find->index; item < items; ++item) {
        if (item < dots) {
            const char* dot = item == 0 ? "." : "..";
            if (!MatchPattern(archive.charset, dot, find->pattern)) continue;
            FillDotEntry(found, dot);
        } else {
            const FileRecord record =
                ReadFileRecord(archive, RecordAt(archive, first, static_cast<uint32_t>(item - dots)));
            // The upper-cased name decides the match, while FillRecord hands out the name as
            // written.
            if (!MatchPattern(archive.charset, KeyNameOf(archive, record), find->pattern)) continue;
            FillRecord(archive, record, found);
        }
        find->index = static_cast<int32_t>(item + 1);
        return 0;
    }
    // Leaves the index at the end, so further calls return -1 without scanning again. The clamp
    // keeps the value within the 32-bit cast.
    find->index = static_cast<int32_t>(items > INT32_MAX ? INT32_MAX : items);
    return -1;
}

void CloseArchiveFind(ArchiveFind* find) { delete find; }

// Visits each folder before its contents, with paths joined by '/' from the root. A false result
// from `visit` ends the whole walk, not just the current folder.
void WalkArchiveTree(const Archive& archive,
                     const std::function<bool(const std::string& path, const FoundFile& found)>& visit) {
    if (!archive.mounted) return;
    // An explicit stack rather than recursion: a deep chain of folders must
    // not exhaust the call stack.
    struct Level {
        DirectoryCursor directory;
        uint32_t next;
        size_t prefix_length;  // of `path` up to and with the folder's '/'
    };
    std::vector<Level> levels{{RootDirectory, 0, 0}};
    std::string path;
    FoundFile found;
    while (!levels.empty()) {
        Level& level = levels.back();
        if (level.next == DirectoryRecordCount(archive, level.directory)) {
            levels.pop_back();
            continue;
        }
        // `next` is advanced before the folder's contents are entered, so the walk resumes here at
        // the following record. It must also happen before push_back, which may move the levels
        // and leave `level` dangling.
        const FileRecord record =
            ReadFileRecord(archive, RecordAt(archive, DirectoryFirstRecord(archive, level.directory), level.next++));
        // Cuts off the previous entry's name. After "MEDIA/a.png" with a prefix length of 6, the
        // path is "MEDIA/" again, ready for the next name.
        path.resize(level.prefix_length);
        path += WrittenNameOf(archive, record);
        FillRecord(archive, record, &found);
        if (!visit(path, found)) return;
        if (record.IsDirectory()) {
            path += '/';
            // For a folder, data_offset is the position of its own record in the directory table,
            // which is what a cursor holds.
            levels.push_back({record.data_offset, 0, path.size()});
        }
    }
}

// The archive-aware set's listing operations.
FindHandle ArchiveFindFirst(const char* pattern, FoundFile* found) {
    if (pattern == nullptr || found == nullptr) return -1;
    if (!ArchiveLayerStarted()) StartArchiveLayer();
    FindRecord* record = new (std::nothrow) FindRecord;
    if (!record) return -1;
    // The registry and memo are shared with open and close: hold their lock.
    TablesLock lock;
    std::string inner;
    int slot = -1;
    switch (ResolveArchive(pattern, slot, inner)) {
    case Resolution::Failed: break;
    case Resolution::NoArchive: record->plain = PlainFileOps().find_first(pattern, found); break;
    case Resolution::InArchive:
        record->in_archive = true;
        record->archive_index = slot;
        record->inner = FindFirstInArchive(*ArchiveInSlot(slot), inner.c_str(), found);
        if (!record->inner) ReleaseArchive(slot);
        break;
    }
    // A failed resolution also ends here, because `plain` is still -1.
    if (record->in_archive ? record->inner == nullptr : record->plain == -1) {
        delete record;
        return -1;
    }
    return reinterpret_cast<FindHandle>(record);
}

int ArchiveFindNext(FindHandle handle, FoundFile* found) {
    // Both values mean no listing and must be refused before the handle is turned back into a
    // pointer.
    if (handle == -1 || handle == 0) return -1;
    auto* record = reinterpret_cast<FindRecord*>(handle);
    return record->in_archive ? FindNextInArchive(record->inner, found) : PlainFileOps().find_next(record->plain, found);
}

int ArchiveFindClose(FindHandle handle) {
    if (handle == -1 || handle == 0) return -1;
    auto* record = reinterpret_cast<FindRecord*>(handle);
    if (record->in_archive) {
        // The inner find points at the archive, so it goes before the reference that keeps the
        // archive is released. The lock is needed only for the registry's count.
        CloseArchiveFind(record->inner);
        TablesLock lock;
        ReleaseArchive(record->archive_index);
    } else {
        PlainFileOps().find_close(record->plain);
    }
    delete record;
    return 0;
}
