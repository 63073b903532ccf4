// The plain file-operation set on POSIX, the path resolution it uses, and the
// by-name open that every file the game and the kit read or write goes
// through.
#pragma once
#include <sys/stat.h>

#include <cstdio>
#include <string>

#include "archive/file_ops.h"

// The game names files with backslashes and in any letter case. Maps `\` to
// `/`; when the path does not exist as written, resolves each component
// against the directory listing without regard to ASCII letter case. Gives the
// path as written (with slashes) when nothing matches.
std::string ResolvePathOnDisk(const char* path);

// The plain set's table (also reachable as PlainFileOps()).
extern const FileOps PlainFileOpsTable;

// Opens `path` as open(2) does with `flags` (never with O_TRUNC) and gives the
// descriptor only when it is a regular file; -1 otherwise, with nothing done
// to what stands there. The open never waits: a FIFO of that name would
// otherwise hold the caller until a peer came. A file it creates gets 0666
// less the umask. `info`, when given, receives the file's status.
int OpenRegularFile(const char* path, int flags, struct stat* info = nullptr);

// The same as a buffered stream; nullptr where no regular file can be had.
// For writing, the file is created, or emptied once it is known to be a
// regular file.
std::FILE* OpenRegularForReading(const char* path);
std::FILE* OpenRegularForWriting(const char* path);

// Writes `size` bytes as the whole new contents of `path`. They go to a
// temporary file beside it first and replace the file only once they are
// completely on disk, so a crash or a full disk during the write leaves the
// old file whole. The replacement keeps what writing the file in place would
// keep: a file that may not be written stays as it is, a link stays a link
// (the file it points to is replaced) and the file's permissions stay. Only a
// regular file is ever replaced or written: a device, a FIFO or a directory
// of that name, or at the end of the link, is left alone. Where no temporary
// file can be made beside it, the file is written in place.
bool ReplaceRegularFile(const char* path, const void* bytes, size_t size);
