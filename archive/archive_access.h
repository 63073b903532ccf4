// The archive-aware side of the file layer: full paths, the registry of
// mounted archives, the one-entry memo and the walk that finds the archive
// standing for a folder of a path. Used by the archive-aware file set and its
// listings.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

#include "archive/archive.h"

constexpr size_t MaxFullPath = 255;
constexpr int ArchiveSlotCount = 4096;
constexpr int OpenFileSlotCount = 32768;
constexpr FileHandle ArchiveHandleTag = 0xF0000000u;
constexpr FileHandle ArchiveHandleSlotMask = 0x0FFFFFFFu;

// The rule for two-byte characters in paths outside archives. The kit may set
// it from the system's code page; it starts with the Shift-JIS rule.
void SetProcessNameCharset(NameCharset charset);
NameCharset ProcessNameCharset();

// The absolute, upper-cased form of a path with backslashes: "\HOME\X\MEDIA".
// Absolute paths start at the root ("/"); there are no drives. False when the
// result would be longer than 255 characters.
bool MakeFullPath(const char* path, std::string& full);

enum class Resolution { NoArchive, InArchive, Failed };
// Finds the archive that serves `path` (holding one reference on it) and the
// path inside it. Failed: the full path is too long to form.
Resolution ResolveArchive(const char* path, int& slot, std::string& inner);

int AcquireArchive(const std::string& name, int hint);  // slot, or -1
int ReleaseArchive(int slot);                           // 0, or -1
void PurgeUnreferencedArchives();
Archive* ArchiveInSlot(int slot);

// The lock that guards the registry, the memo and the open-file table.
void LockArchiveTables();
void UnlockArchiveTables();
bool ArchiveLayerStarted();

// Writes one of the layer's messages to the error-log hook.
void WriteArchiveErrorLog(const char* message);

// Diagnostics, for tests and benchmarks.
struct ArchiveLayerCounters {
    int mounted;                 // occupied registry slots
    uint64_t candidates_tried;   // archive files the walk has tried to mount
    int open_files;              // occupied open-file slots
};
ArchiveLayerCounters CurrentArchiveLayerCounters();
int ArchiveReferenceCount(int slot);  // -1 for an empty slot
int ArchiveOpenFileCount();
