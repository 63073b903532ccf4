// Listings inside a mounted archive: the items of one directory whose names
// match a pattern with `*` and `?`.
#pragma once
#include <cstdint>
#include <functional>
#include <string>

#include "archive/archive.h"

constexpr size_t MaxListingPattern = 259;    // the name pattern
constexpr size_t MaxListingDirectory = 255;  // the directory part

struct ArchiveFind {
    const Archive* archive = nullptr;
    DirectoryCursor directory = RootDirectory;
    int32_t index = 0;  // next item: "." 0, ".." 1 (not in the root), then the records
    char pattern[MaxListingPattern + 1] = {};
};

// The first matching item of the directory the pattern names, or nullptr
// (no such directory, nothing matches, or a pattern past its buffer).
ArchiveFind* FindFirstInArchive(const Archive& archive, const char* pattern, FoundFile* found);
int FindNextInArchive(ArchiveFind* find, FoundFile* found);  // 0, or -1 when none is left
void CloseArchiveFind(ArchiveFind* find);

// Every file and folder of a mounted archive once, depth first, a folder just
// before what it holds; `path` is the names as written joined by '/'. The
// mount made sure the folders form a tree, so the walk ends after one visit
// per record. It stops early when `visit` gives false.
void WalkArchiveTree(const Archive& archive,
                     const std::function<bool(const std::string& path, const FoundFile& found)>& visit);

// `*` skips to the first occurrence of the byte after it (and no later one);
// `?` takes any one byte; two-byte characters of `charset` match whole.
bool MatchPattern(NameCharset charset, const char* name, const char* pattern);

// A Windows file time as local year, month, day, hour, minute, second.
void BreakDownFileTime(uint64_t file_time, uint32_t out[6]);
