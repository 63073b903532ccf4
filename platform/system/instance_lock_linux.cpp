#include "platform/system/instance_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace kit {
namespace {

uint64_t HashKey(const char* key) {
    uint64_t hash = 14695981039346656037ull;   // FNV-1a
    for (const unsigned char* p = reinterpret_cast<const unsigned char*>(key); *p; ++p) {
        hash ^= *p;
        hash *= 1099511628211ull;
    }
    return hash;
}

const char* LockDirectory() {
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    struct stat info;
    if (runtime && *runtime && stat(runtime, &info) == 0 && S_ISDIR(info.st_mode)) return runtime;
    return "/tmp";
}

}  // namespace

int AcquireInstanceLock(const char* key) {
    char path[4096];
    std::snprintf(path, sizeof path, "%s/tessel-%016llx.lock", LockDirectory(),
                  static_cast<unsigned long long>(HashKey(key ? key : "")));
    int fd = open(path, O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0) return -2;
    // flock belongs to this open file description: a second open in the same
    // process conflicts too, and the lock goes when the descriptor closes.
    if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
        int error = errno;
        close(fd);
        return error == EWOULDBLOCK ? -1 : -2;
    }
    return fd;
}

void ReleaseInstanceLock(int lock) {
    if (lock >= 0) close(lock);
}

}  // namespace kit
