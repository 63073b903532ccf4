// The plain file-operation set on POSIX, and the path resolution it uses.
#pragma once
#include <string>

#include "archive/file_ops.h"

// The game names files with backslashes and in any letter case. Maps `\` to
// `/`; when the path does not exist as written, resolves each component
// against the directory listing without regard to ASCII letter case. Gives the
// path as written (with slashes) when nothing matches.
std::string ResolvePathOnDisk(const char* path);

// The plain set's table (also reachable as PlainFileOps()).
extern const FileOps PlainFileOpsTable;
