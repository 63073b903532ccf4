// A mounted archive: mounting from a file or a memory image, and the lookup
// of paths through its directories. The tables are checked once at mount, so
// lookups afterwards stay inside them.
#pragma once
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "archive/archive_format.h"
#include "archive/archive_key.h"
#include "archive/file_ops.h"

struct Archive {
    bool mounted = false;
    // Header fields (code_page 0 below version 4).
    uint16_t version = 0;
    uint32_t table_size = 0;
    uint32_t data_start = 0;
    uint32_t name_table_offset = 0;
    uint32_t file_table_offset = 0;
    uint32_t dir_table_offset = 0;
    uint32_t code_page = 0;
    NameCharset charset = NameCharset::Default;
    ArchiveKey key{};

    FileHandle file = 0;             // plain handle, mounted from a file
    uint64_t file_size = 0;          // bytes really in the archive file
    uint8_t* memory_image = nullptr; // the caller's image, mounted from memory
    std::vector<uint8_t> tables;     // the table block, mounted from a file
    const uint8_t* name_table = nullptr;  // start of the table block
    const uint8_t* file_table = nullptr;
    const uint8_t* dir_table = nullptr;
    std::string path;                // archive file's path
    bool in_memory = false;
    bool restore_image = false;
    uint32_t image_size = 0;

    size_t RecordSize() const {
        return version < archive_format::FirstPackingVersion ? archive_format::FileRecordSizeV0
                                                             : archive_format::FileRecordSize;
    }
};

// A file record read out of the table block.
struct FileRecord {
    uint32_t name_offset;
    uint32_t attributes;
    uint64_t created;
    uint64_t written;
    uint32_t data_offset;
    uint32_t data_size;
    uint32_t packed_size;  // NotPacked for contents stored as they are (always below version 2)
    bool IsDirectory() const { return (attributes & archive_format::DirectoryAttribute) != 0; }
    bool IsPacked() const { return packed_size != archive_format::NotPacked; }
};

// `why`, when given, receives why a file that is there did not mount (a
// text that lives as long as the program), or nullptr when there is no file.
int MountArchive(Archive& archive, const char* path, const char* key_string, const char** why = nullptr);
int MountArchiveImage(Archive& archive, void* image, size_t size, const char* key_string);
int UnmountArchive(Archive& archive);

// Mounts an archive whose file the caller reads itself, for a tool that reads
// entries piece by piece on its own: `read_at` fills a buffer with the stored
// (scrambled) bytes at a file offset, false when they cannot all be read.
// Only the header and the table block are read, with the same key trial and
// checks as MountArchive; `file` stays 0 and `file_size` is the size given.
using ArchiveBytesAt = std::function<bool(uint64_t offset, void* buffer, size_t length)>;
int MountArchiveFrom(Archive& archive, uint64_t file_size, const ArchiveBytesAt& read_at, const char* key_string);

// A path component prepared for comparison: laid out like the head of a name
// record. `length` is the component's length in the path.
struct SearchName {
    uint16_t units = 0;
    uint16_t parity = 0;
    size_t length = 0;
    uint8_t name[archive_format::MaxNameLength + 1 + 4] = {};
};
// False when the component is longer than 1023 bytes.
bool MakeSearchName(NameCharset charset, const char* text, SearchName& out);

// A position of one directory record, as an offset into the directory table.
using DirectoryCursor = uint32_t;
constexpr DirectoryCursor RootDirectory = 0;

// Where ChangeDirectory stopped: the component it could not enter and where
// that component ends in the path.
struct DirectoryStop {
    SearchName component;
    size_t end = 0;
};

int ChangeDirectory(const Archive& archive, DirectoryCursor& cursor, const char* path, DirectoryStop* stop = nullptr);
bool FindFileRecord(const Archive& archive, const char* path, FileRecord& record);
int LocateEntry(const Archive& archive, const char* path, uint64_t& offset, uint32_t& size);
uint8_t* ImageOf(const Archive& archive);

// Reading the tables of a mounted archive; offsets were checked at mount.
FileRecord ReadFileRecord(const Archive& archive, const uint8_t* at);
const uint8_t* RecordAt(const Archive& archive, uint32_t first_record, uint32_t index);
const uint8_t* DirectoryAt(const Archive& archive, DirectoryCursor cursor);
uint32_t DirectoryRecordCount(const Archive& archive, DirectoryCursor cursor);
uint32_t DirectoryFirstRecord(const Archive& archive, DirectoryCursor cursor);
uint32_t DirectoryParent(const Archive& archive, DirectoryCursor cursor);
const char* KeyNameOf(const Archive& archive, const FileRecord& record);      // upper-cased
const char* WrittenNameOf(const Archive& archive, const FileRecord& record);  // as written
bool RecordMatches(const Archive& archive, const FileRecord& record, const SearchName& name);
