// Whole-file replacement for the files the game and the kit keep of their
// own (Data.dat, settings.ini): written beside the file, made durable, then
// renamed over it.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "archive/plain_file_ops.h"

namespace {

// Makes the directory entry of a rename durable too.
void SyncDirectoryOf(const char* path) {
    char folder[PATH_MAX];
    std::snprintf(folder, sizeof folder, "%s", path);
    char* slash = std::strrchr(folder, '/');
    if (slash == folder) {
        slash[1] = '\0';
    } else if (slash) {
        *slash = '\0';
    } else {
        std::strcpy(folder, ".");
    }
    int dir = open(folder, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir < 0) return;
    fsync(dir);
    close(dir);
}

// Writes all of `bytes` at the start of `fd`.
bool WriteWhole(int fd, const void* bytes, size_t size) {
    const auto* data = static_cast<const char*>(bytes);
    size_t done = 0;
    while (done < size) {
        const ssize_t wrote = pwrite(fd, data + done, size - done, static_cast<off_t>(done));
        if (wrote < 0 && errno == EINTR) continue;
        if (wrote <= 0) return false;
        done += static_cast<size_t>(wrote);
    }
    return true;
}

// The contents written over the old ones in place, for where no temporary
// file can be made. Nothing is cut first: a kill midway leaves a file of full
// length, with old bytes where new ones had not yet arrived, never a short
// file. Excess length of a longer file is cut only once the contents are in.
bool WriteInPlace(const char* path, const void* bytes, size_t size) {
    const int fd = OpenRegularFile(path, O_WRONLY | O_CREAT);
    if (fd < 0) return false;
    const bool written = WriteWhole(fd, bytes, size) && ftruncate(fd, static_cast<off_t>(size)) == 0;
    return close(fd) == 0 && written;
}

// Creates the temporary file afresh, never through a link and never into a
// file that stands there: a leftover of that name (a file or a link, from a
// crash or planted) is removed and the creation tried once more. Whatever
// cannot be removed (a directory) makes the creation fail.
int CreateTemporary(const char* temp) {
    const int flags = O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW;
    int fd = OpenRegularFile(temp, flags);
    if (fd < 0 && errno == EEXIST && unlink(temp) == 0) fd = OpenRegularFile(temp, flags);
    return fd;
}

}  // namespace

bool ReplaceRegularFile(const char* path, const void* bytes, size_t size) {
    char target[PATH_MAX];
    struct stat link;
    if (lstat(path, &link) == 0 && S_ISLNK(link.st_mode)) {
        // A link to nowhere: writing through it makes the file it names.
        if (!realpath(path, target)) return WriteInPlace(path, bytes, size);
    } else {
        if (std::strlen(path) >= sizeof target) return false;
        std::strcpy(target, path);
    }
    struct stat existing;
    const bool exists = stat(target, &existing) == 0;
    if (exists && (!S_ISREG(existing.st_mode) || access(target, W_OK) != 0)) return false;

    char temp[PATH_MAX + 8];
    std::snprintf(temp, sizeof temp, "%s.tmp", target);
    const int fd = CreateTemporary(temp);
    if (fd < 0) return WriteInPlace(target, bytes, size);
    if (exists) fchmod(fd, existing.st_mode & 07777);
    bool written = WriteWhole(fd, bytes, size) && fsync(fd) == 0;
    written = close(fd) == 0 && written;
    if (!written || std::rename(temp, target) != 0) {
        unlink(temp);
        return false;
    }
    SyncDirectoryOf(target);
    return true;
}
