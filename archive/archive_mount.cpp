// Mounting an archive from a file or from a memory image, and the one check of
// its tables that lets every later lookup trust the offsets inside them.
#include <sys/stat.h>

#include <cstring>
#include <new>

#include "archive/archive.h"
#include "archive/plain_file_ops.h"

namespace {

using namespace archive_format;

struct Header {
    uint16_t version;
    uint32_t table_size, data_start, name_table_offset, file_table_offset, dir_table_offset, code_page;
};

bool HasMagic(const uint8_t* bytes) { return bytes[0] == Magic0 && bytes[1] == Magic1; }

void TakeHeader(Archive& archive, const uint8_t* bytes, bool with_code_page) {
    archive.version = ReadU16(bytes + HeaderVersion);
    archive.table_size = ReadU32(bytes + HeaderTableSize);
    archive.data_start = ReadU32(bytes + HeaderDataStart);
    archive.name_table_offset = ReadU32(bytes + HeaderNameTableOffset);
    archive.file_table_offset = ReadU32(bytes + HeaderFileTableOffset);
    archive.dir_table_offset = ReadU32(bytes + HeaderDirTableOffset);
    archive.code_page = with_code_page ? ReadU32(bytes + HeaderCodePage) : 0;
    archive.charset = with_code_page ? NameCharsetOf(archive.code_page) : NameCharset::Default;
}

// A name record at `offset`: its head and key name inside the block, the key
// name ending in a zero byte, and the name as written ending within 1024 bytes.
bool NameRecordFits(const uint8_t* block, uint64_t size, uint64_t offset) {
    if (offset + NameHeadSize > size) return false;
    const uint64_t units = ReadU16(block + offset);
    const uint64_t key_bytes = units * 4;
    if (units == 0 || key_bytes > MaxNameLength + 4) return false;
    const uint64_t written = offset + NameHeadSize + key_bytes;
    if (written > size) return false;
    if (block[written - 1] != 0) return false;
    const uint64_t room = size - written < MaxNameLength + 1 ? size - written : MaxNameLength + 1;
    return memchr(block + written, 0, room) != nullptr;
}

// Walks every directory reachable from the root and checks each directory
// record, record range, name record and parent link against the block. The
// directories must form a tree: a directory record reached a second time (a
// loop back to an ancestor, or one folder shared by two entries) is refused,
// so every walk over the folders visits each record once and ends. Likewise
// file records may not overlap, nor belong to two directories: shared records
// would let a small table block list the same records over and over.
bool TablesAreSound(const Archive& archive) {
    const uint8_t* block = archive.name_table;
    const uint64_t size = archive.table_size;
    const uint64_t file_base = archive.file_table_offset;
    const uint64_t dir_base = archive.dir_table_offset;
    if (file_base > size || dir_base + DirectoryRecordSize > size) return false;
    const uint64_t record_size = archive.RecordSize();
    const uint64_t dir_room = size - dir_base;

    std::vector<uint8_t> visited(dir_room, 0);
    std::vector<uint8_t> claimed(size - file_base, 0);  // file table bytes in some record
    std::vector<uint32_t> pending{0};
    visited[0] = 1;
    while (!pending.empty()) {
        const uint32_t dir = pending.back();
        pending.pop_back();
        const uint8_t* record = block + dir_base + dir;
        const uint64_t count = ReadU32(record + DirRecordCount);
        const uint64_t first = ReadU32(record + DirFirstRecord);
        if (file_base + first + count * record_size > size) return false;
        for (uint64_t i = 0; i < count; ++i) {
            const uint64_t at = first + i * record_size;
            for (uint64_t byte = at; byte < at + record_size; ++byte) {
                if (claimed[byte]) return false;
                claimed[byte] = 1;
            }
            const uint8_t* file = block + file_base + at;
            if (!NameRecordFits(block, size, ReadU32(file + RecordNameOffset))) return false;
            if ((ReadU32(file + RecordAttributes) & DirectoryAttribute) == 0) continue;
            const uint64_t child = ReadU32(file + RecordDataOffset);
            if (child + DirectoryRecordSize > dir_room) return false;
            if (visited[child]) return false;
            visited[child] = 1;
            pending.push_back(static_cast<uint32_t>(child));
        }
    }
    // Parent links lead only to directories that were checked above.
    for (uint64_t dir = 0; dir < dir_room; ++dir) {
        if (!visited[dir]) continue;
        const uint32_t parent = ReadU32(block + dir_base + dir + DirParentOffset);
        if (parent != NoParent && (parent >= dir_room || !visited[parent])) return false;
    }
    return true;
}

void PointAtTables(Archive& archive, const uint8_t* block) {
    archive.name_table = block;
    archive.file_table = block + archive.file_table_offset;
    archive.dir_table = block + archive.dir_table_offset;
}

void Clear(Archive& archive) { archive = Archive{}; }

}  // namespace

int MountArchive(Archive& archive, const char* path, const char* key_string, const char** why) {
    const char* ignored = nullptr;
    const char*& reason = why ? *why : ignored;
    reason = nullptr;
    if (archive.mounted) return -1;
    Clear(archive);
    if (path == nullptr) return -1;
    if (strlen(path) > MaxNameLength) {
        reason = "its path is too long";
        return -1;
    }
    const FileOps& plain = PlainFileOps();
    const FileHandle file = plain.open(path, 0, 1, 0);
    if (file == 0) {
        // No file of that name is the usual case of a folder without an
        // archive, not a fault.
        struct stat info;
        if (stat(ResolvePathOnDisk(path).c_str(), &info) == 0)
            reason = S_ISREG(info.st_mode) ? "it cannot be read" : "it is not a plain file";
        return -1;
    }
    auto fail = [&](const char* what) {
        reason = what;
        plain.close(file);
        Clear(archive);
        return -1;
    };
    constexpr const char* kShort = "it is cut short";
    if (plain.seek(file, 0, 2) != 0) return fail("it cannot be read");
    const int32_t file_size = plain.tell(file);
    if (file_size < 0 || plain.seek(file, 0, 0) != 0) return fail("it cannot be read");

    uint8_t header[HeaderSizeV4];
    archive.key = DeriveKey(key_string);
    if (!ReadUnscrambled(file, header, HeaderLeadSize, archive.key)) return fail(kShort);
    if (!HasMagic(header)) {
        archive.key = FallbackKey();
        if (plain.seek(file, 0, 0) != 0 || !ReadUnscrambled(file, header, HeaderLeadSize, archive.key))
            return fail(kShort);
        if (!HasMagic(header)) return fail("no archive header under the key (damaged, or made with another key)");
    }
    const uint16_t version = ReadU16(header + HeaderVersion);
    if (version > HighestVersion) return fail("its format version is newer than this program reads");
    const bool with_code_page = version == HighestVersion;
    const size_t header_size = with_code_page ? HeaderSizeV4 : HeaderSize;
    if (!ReadUnscrambled(file, header + HeaderLeadSize, header_size - HeaderLeadSize, archive.key)) return fail(kShort);
    TakeHeader(archive, header, with_code_page);

    // A table block that runs past the end of the file is a damaged archive.
    if (uint64_t{archive.name_table_offset} + archive.table_size > static_cast<uint64_t>(file_size))
        return fail("its tables run past the end of the file (cut short or damaged)");
    try {
        archive.tables.resize(archive.table_size);
    } catch (const std::bad_alloc&) {
        return fail("no memory for its tables");
    }
    if (plain.seek(file, static_cast<int32_t>(archive.name_table_offset), 0) != 0 ||
        !ReadUnscrambled(file, archive.tables.data(), archive.table_size, archive.key))
        return fail(kShort);
    PointAtTables(archive, archive.tables.data());
    if (!TablesAreSound(archive)) return fail("its tables are damaged");

    archive.file = file;
    archive.file_size = static_cast<uint64_t>(file_size);
    // Entry streams reopen the file: keep the name it really has on disk.
    archive.path = ResolvePathOnDisk(path);
    archive.in_memory = false;
    archive.restore_image = false;
    archive.mounted = true;
    return 0;
}

int MountArchiveFrom(Archive& archive, uint64_t file_size, const ArchiveBytesAt& read_at, const char* key_string) {
    if (archive.mounted) return -1;
    Clear(archive);
    auto fail = [&] {
        Clear(archive);
        return -1;
    };
    if (file_size < HeaderLeadSize) return fail();
    // The same key trial as MountArchive: the derived key, then the fallback.
    uint8_t stored[HeaderSizeV4] = {};
    const size_t stored_size = file_size < HeaderSizeV4 ? static_cast<size_t>(file_size) : HeaderSizeV4;
    if (!read_at(0, stored, stored_size)) return fail();
    uint8_t header[HeaderSizeV4];
    archive.key = DeriveKey(key_string);
    memcpy(header, stored, sizeof header);
    ApplyKey(header, HeaderLeadSize, 0, archive.key);
    if (!HasMagic(header)) {
        archive.key = FallbackKey();
        memcpy(header, stored, sizeof header);
        ApplyKey(header, HeaderLeadSize, 0, archive.key);
        if (!HasMagic(header)) return fail();
    }
    const uint16_t version = ReadU16(header + HeaderVersion);
    if (version > HighestVersion) return fail();
    const bool with_code_page = version == HighestVersion;
    const size_t header_size = with_code_page ? HeaderSizeV4 : HeaderSize;
    if (stored_size < header_size) return fail();
    ApplyKey(header + HeaderLeadSize, header_size - HeaderLeadSize, HeaderLeadSize, archive.key);
    TakeHeader(archive, header, with_code_page);

    if (uint64_t{archive.name_table_offset} + archive.table_size > file_size) return fail();
    try {
        archive.tables.resize(archive.table_size);
    } catch (const std::bad_alloc&) {
        return fail();
    }
    if (!read_at(archive.name_table_offset, archive.tables.data(), archive.table_size)) return fail();
    ApplyKey(archive.tables.data(), archive.table_size, archive.name_table_offset, archive.key);
    PointAtTables(archive, archive.tables.data());
    if (!TablesAreSound(archive)) return fail();

    archive.file_size = file_size;
    archive.mounted = true;
    return 0;
}

int MountArchiveImage(Archive& archive, void* image, size_t size, const char* key_string) {
    if (archive.mounted) return -1;
    Clear(archive);
    if (image == nullptr || size < HeaderLeadSize || size > UINT32_MAX) return -1;
    auto* bytes = static_cast<uint8_t*>(image);

    ArchiveKey key = DeriveKey(key_string);
    uint8_t lead[HeaderLeadSize];
    memcpy(lead, bytes, sizeof lead);
    ApplyKey(lead, sizeof lead, 0, key);
    if (!HasMagic(lead)) {
        key = FallbackKey();
        memcpy(lead, bytes, sizeof lead);
        ApplyKey(lead, sizeof lead, 0, key);
        if (!HasMagic(lead)) return -1;
    }
    ApplyKey(bytes, size, 0, key);
    auto fail = [&] {
        ApplyKey(bytes, size, 0, key);  // gives the caller its bytes back
        Clear(archive);
        return -1;
    };
    const uint16_t version = ReadU16(bytes + HeaderVersion);
    if (version > HighestVersion) return fail();
    const bool with_code_page = version == HighestVersion;
    if (size < (with_code_page ? HeaderSizeV4 : HeaderSize)) return fail();
    TakeHeader(archive, bytes, with_code_page);
    if (uint64_t{archive.name_table_offset} + archive.table_size > size) return fail();
    archive.key = key;
    PointAtTables(archive, bytes + archive.name_table_offset);
    if (!TablesAreSound(archive)) return fail();

    archive.memory_image = bytes;
    archive.in_memory = true;
    archive.restore_image = true;
    archive.image_size = static_cast<uint32_t>(size);
    archive.mounted = true;
    return 0;
}

int UnmountArchive(Archive& archive) {
    if (!archive.mounted) return 0;
    if (archive.in_memory) {
        if (archive.restore_image) ApplyKey(archive.memory_image, archive.image_size, 0, archive.key);
    } else if (archive.file != 0) {  // 0: the caller reads the file (MountArchiveFrom)
        PlainFileOps().close(archive.file);
    }
    Clear(archive);
    return 0;
}
