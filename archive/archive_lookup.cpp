// Lookup of paths through a mounted archive's directories: each directory is
// scanned in table order, rejecting records by unit count and parity before
// any name bytes are compared.
#include <cstring>

#include "archive/archive.h"

namespace {

using namespace archive_format;

bool IsSeparator(char c) { return c == '\\' || c == '/'; }

// True when the path holds a separator outside two-byte characters.
bool HasSeparator(NameCharset charset, const char* path) {
    for (const char* p = path; *p; ++p) {
        if (StartsTwoByteCharacter(charset, static_cast<uint8_t>(*p)) && p[1]) {
            ++p;
            continue;
        }
        if (IsSeparator(*p)) return true;
    }
    return false;
}

// The first record of the directory whose directory bit is `want_directory`
// and whose name matches; only the two fields the test needs are read until
// a record matches.
const uint8_t* FindInDirectory(const Archive& archive, DirectoryCursor cursor, const SearchName& name,
                               bool want_directory) {
    const uint32_t count = DirectoryRecordCount(archive, cursor);
    const uint8_t* at = RecordAt(archive, DirectoryFirstRecord(archive, cursor), 0);
    const size_t step = archive.RecordSize();
    uint32_t head;  // units and parity as stored: compared in one go
    head = static_cast<uint32_t>(name.units) | (static_cast<uint32_t>(name.parity) << 16);
    for (uint32_t i = 0; i < count; ++i, at += step) {
        const bool is_directory = (ReadU32(at + RecordAttributes) & DirectoryAttribute) != 0;
        if (is_directory != want_directory) continue;
        const uint8_t* stored = archive.name_table + ReadU32(at + RecordNameOffset);
        if (ReadU32(stored) != head) continue;
        if (memcmp(stored + NameHeadSize, name.name, name.units * 4u) == 0) return at;
    }
    return nullptr;
}

bool EnterDirectory(const Archive& archive, DirectoryCursor& cursor, const SearchName& name) {
    const uint8_t* at = FindInDirectory(archive, cursor, name, true);
    if (!at) return false;
    cursor = ReadU32(at + RecordDataOffset);
    return true;
}

bool FindFileIn(const Archive& archive, DirectoryCursor cursor, const SearchName& name, FileRecord& out) {
    const uint8_t* at = FindInDirectory(archive, cursor, name, false);
    if (!at) return false;
    out = ReadFileRecord(archive, at);
    return true;
}

}  // namespace

bool MakeSearchName(NameCharset charset, const char* text, SearchName& out) {
    size_t length = 0;
    uint32_t parity = 0;
    const char* p = text;
    while (*p && !IsSeparator(*p)) {
        uint8_t byte = static_cast<uint8_t>(*p);
        // A two-byte character is copied whole; its second byte may look like
        // a separator or a letter and is neither.
        const bool two_bytes = StartsTwoByteCharacter(charset, byte) && p[1] != 0;
        const size_t take = two_bytes ? 2 : 1;
        if (length + take > MaxNameLength) return false;
        if (!two_bytes && byte >= 'a' && byte <= 'z') byte = static_cast<uint8_t>(byte - 'a' + 'A');
        out.name[length] = byte;
        parity += byte;
        if (two_bytes) {
            out.name[length + 1] = static_cast<uint8_t>(p[1]);
            parity += static_cast<uint8_t>(p[1]);
        }
        length += take;
        p += take;
    }
    out.units = NameUnits(length);
    out.parity = static_cast<uint16_t>(parity);
    out.length = static_cast<size_t>(p - text);
    memset(out.name + length, 0, out.units * 4u - length);
    return true;
}

FileRecord ReadFileRecord(const Archive& archive, const uint8_t* at) {
    FileRecord record;
    record.name_offset = ReadU32(at + RecordNameOffset);
    record.attributes = ReadU32(at + RecordAttributes);
    record.created = ReadU64(at + RecordCreated);
    record.written = ReadU64(at + RecordWritten);
    record.data_offset = ReadU32(at + RecordDataOffset);
    record.data_size = ReadU32(at + RecordDataSize);
    record.packed_size = archive.version < FirstPackingVersion ? NotPacked : ReadU32(at + RecordPackedSize);
    return record;
}

const uint8_t* RecordAt(const Archive& archive, uint32_t first_record, uint32_t index) {
    return archive.file_table + first_record + static_cast<size_t>(index) * archive.RecordSize();
}

const uint8_t* DirectoryAt(const Archive& archive, DirectoryCursor cursor) { return archive.dir_table + cursor; }
uint32_t DirectoryRecordCount(const Archive& archive, DirectoryCursor cursor) {
    return ReadU32(DirectoryAt(archive, cursor) + DirRecordCount);
}
uint32_t DirectoryFirstRecord(const Archive& archive, DirectoryCursor cursor) {
    return ReadU32(DirectoryAt(archive, cursor) + DirFirstRecord);
}
uint32_t DirectoryParent(const Archive& archive, DirectoryCursor cursor) {
    return ReadU32(DirectoryAt(archive, cursor) + DirParentOffset);
}

const char* KeyNameOf(const Archive& archive, const FileRecord& record) {
    return reinterpret_cast<const char*>(archive.name_table + record.name_offset + NameHeadSize);
}

const char* WrittenNameOf(const Archive& archive, const FileRecord& record) {
    const uint8_t* name = archive.name_table + record.name_offset;
    return reinterpret_cast<const char*>(name + NameHeadSize + ReadU16(name) * 4u);
}

bool RecordMatches(const Archive& archive, const FileRecord& record, const SearchName& name) {
    const uint8_t* stored = archive.name_table + record.name_offset;
    if (ReadU16(stored) != name.units || ReadU16(stored + 2) != name.parity) return false;
    return memcmp(stored + NameHeadSize, name.name, name.units * 4u) == 0;
}

int ChangeDirectory(const Archive& archive, DirectoryCursor& cursor, const char* path, DirectoryStop* stop) {
    if (!archive.mounted || path == nullptr) return -1;
    if (strcmp(path, ".") == 0) return 0;
    if (strcmp(path, "\\") == 0 || strcmp(path, "/") == 0) {
        cursor = RootDirectory;
        return 0;
    }
    if (strcmp(path, "..") == 0) {
        const uint32_t parent = DirectoryParent(archive, cursor);
        if (parent == NoParent) return -1;
        cursor = parent;
        return 0;
    }
    DirectoryStop local;
    DirectoryStop& at = stop ? *stop : local;
    const char* p = path;
    while (*p) {
        if (IsSeparator(*p)) {  // an empty component: back to the root
            cursor = RootDirectory;
            ++p;
            continue;
        }
        if (!MakeSearchName(archive.charset, p, at.component)) {
            at.component.units = 0;  // too long to name anything
            at.end = strlen(path);
            return -1;
        }
        if (!EnterDirectory(archive, cursor, at.component)) {
            at.end = static_cast<size_t>(p - path) + at.component.length;
            return -1;
        }
        p += at.component.length;
        if (*p == 0) break;
        ++p;  // the separator; one trailing separator ends the walk
        if (*p == 0) break;
    }
    return 0;
}

bool FindFileRecord(const Archive& archive, const char* path, FileRecord& record) {
    if (!archive.mounted || path == nullptr) return false;
    if (!HasSeparator(archive.charset, path)) {
        SearchName name;
        return MakeSearchName(archive.charset, path, name) && FindFileIn(archive, RootDirectory, name, record);
    }
    DirectoryCursor cursor = RootDirectory;
    DirectoryStop stop;
    if (ChangeDirectory(archive, cursor, path, &stop) == 0) return false;  // names a directory
    // The file must be the path's last component, which one trailing
    // separator may follow ("A\FILE\" as the walk takes it): "A\FILE\B"
    // names nothing even when A holds a file FILE.
    const char* rest = path + stop.end;
    if (stop.component.units == 0 || (*rest != 0 && !(IsSeparator(*rest) && rest[1] == 0))) return false;
    return FindFileIn(archive, cursor, stop.component, record);
}

int LocateEntry(const Archive& archive, const char* path, uint64_t& offset, uint32_t& size) {
    FileRecord record;
    if (!FindFileRecord(archive, path, record)) return -1;
    const uint64_t start = uint64_t{archive.data_start} + record.data_offset;
    const uint64_t stored = record.IsPacked() ? record.packed_size : record.data_size;
    const uint64_t available = archive.in_memory ? archive.image_size : archive.file_size;
    if (start + stored > available) return -1;
    offset = start;
    size = record.data_size;
    return 0;
}

uint8_t* ImageOf(const Archive& archive) { return archive.mounted && archive.in_memory ? archive.memory_image : nullptr; }
