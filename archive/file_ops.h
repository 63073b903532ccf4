// The file-operation table through which the platform kit reads every file
// it opens for the game, the listing record, and the archive settings.
#pragma once
#include <cstddef>
#include <cstdint>

using FileHandle = uint32_t;   // 0 is never a handle
using FindHandle = intptr_t;   // -1 is a failed listing

// One entry of a directory listing. Times are local: year, month, day,
// hour, minute, second.
struct FoundFile {
    char name[260];
    uint32_t is_directory;
    uint32_t size;
    uint32_t size_high;
    uint32_t created[6];
    uint32_t written[6];
};

// Twelve operations, in this order. A consumer may copy the table when a load
// begins and use the copy for that load.
struct FileOps {
    FileHandle (*open)(const char* path, int use_cache, int spare, int async);
    int (*close)(FileHandle handle);                      // 0, -1 bad handle
    int32_t (*tell)(FileHandle handle);                   // position, -1 bad handle
    int (*seek)(FileHandle handle, int32_t offset, int origin);  // 0 start, 1 current, 2 end
    int (*read)(void* buffer, size_t size, size_t count, FileHandle handle);  // whole elements
    int (*eof)(FileHandle handle);                        // -1 once a read hit the end
    int (*is_idle)(FileHandle handle);                    // 1 idle, 0 busy, -1 bad handle
    int (*set_current_dir)(const char* path);
    int (*get_current_dir)(char* buffer);                 // buffer of 256 bytes
    FindHandle (*find_first)(const char* pattern, FoundFile* found);
    int (*find_next)(FindHandle handle, FoundFile* found);
    int (*find_close)(FindHandle handle);
};

// The table in force: the plain set, or the archive-aware set while archive
// use is on.
const FileOps& CurrentFileOps();
const FileOps& PlainFileOps();
const FileOps& ArchiveFileOps();

// Archive settings.
struct ArchiveSettings {
    bool use_archives;       // default on
    char extension[64];      // empty means "DXA"
    bool has_key_string;     // absent when false
    char key_string[13];     // at most 12 characters
};
const ArchiveSettings& CurrentArchiveSettings();
int SetArchiveUse(int on);
int SetArchiveExtension(const char* text);   // nullptr: absent
int SetArchiveKeyString(const char* text);   // nullptr: absent

// Life cycle of the archive layer, called by the kit's start-up and shut-down.
int StartArchiveLayer();
int StopArchiveLayer();

// The archive layer's two error messages go to this hook. The platform kit
// points it at its error log; until then the messages go nowhere.
using ArchiveErrorLogHook = void (*)(const char* message);
void SetArchiveErrorLog(ArchiveErrorLogHook hook);
