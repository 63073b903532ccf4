// Reading a folder tree from disk for packing, and the conversion between
// Unix times and the Windows file times an archive records.
#pragma once
#include <ctime>
#include <string>
#include <vector>

#include "tools/kva/writer/archive_writer.h"

namespace kva {

// 100-nanosecond intervals since 1601-01-01 UTC; times before then give 0.
uint64_t WindowsFileTime(const timespec& unix_time);
timespec UnixTime(uint64_t windows_file_time);

// What a symbolic link that leads outside the folder being read does.
enum class OutsideLinks {
    Follow,  // it stands for what it leads to, as any link does
    Refuse,  // PackError naming it
};

// The tree under `folder` (the root entry itself has no name). Each entry
// keeps its name bytes, its creation time (the last-write time where the file
// system records none) and its last-write time; files keep their path and
// size, their contents are read when their turn comes. Symbolic links are
// followed, also to files and folders outside `folder` unless `outside`
// refuses those; a link that leads back into its own ancestors, a special
// file or an unreadable entry throws PackError naming it. The files at
// `leave_out` (the archive being written, say), wherever they turn up, are
// not part of it.
PackEntry ReadTree(const std::string& folder, const std::vector<std::string>& leave_out = {},
                   OutsideLinks outside = OutsideLinks::Follow);

// The whole contents of the file at `path`; PackError naming it on failure.
std::vector<uint8_t> ReadFileContents(const std::string& path);

}  // namespace kva
