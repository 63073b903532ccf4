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

// The X display without its screen number: "host:0.1" and "host:0" are one
// desktop.
std::string XDisplayName(const char* display) {
    std::string name = display ? display : "";
    const size_t colon = name.rfind(':');
    if (colon != std::string::npos) {
        const size_t dot = name.find('.', colon);
        if (dot != std::string::npos) name.erase(dot);
    }
    return name;
}

// $XDG_RUNTIME_DIR, when it is a folder of this user's that nobody else may
// write to. After su or sudo it often still names the first user's folder:
// that one is not ours.
bool OwnRuntimeFolder(std::string& folder) {
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    struct stat info;
    if (!runtime || runtime[0] != '/' || stat(runtime, &info) != 0) return false;
    if (!S_ISDIR(info.st_mode) || info.st_uid != geteuid() || (info.st_mode & (S_IWGRP | S_IWOTH)) != 0)
        return false;
    folder = runtime;
    return true;
}

}  // namespace

std::string InstanceLockKey(const char* title, const char* video_driver) {
    std::string key = title ? title : "";
    const std::string driver = video_driver ? video_driver : "";
    key += '\n' + driver;
    if (driver == "x11") {
        key += ' ' + XDisplayName(std::getenv("DISPLAY"));
    } else if (driver == "wayland") {
        const char* wayland = std::getenv("WAYLAND_DISPLAY");
        key += ' ' + std::string(wayland && *wayland ? wayland : "wayland-0");
    }
    return key;
}

std::string InstanceLockPath(const char* key) {
    const unsigned long long hash = HashKey(key ? key : "");
    char name[64];
    std::string folder;
    if (OwnRuntimeFolder(folder)) {
        std::snprintf(name, sizeof name, "/tessel-%016llx.lock", hash);
        return folder + name;
    }
    // A folder that every user shares: the user's id keeps one user's lock
    // apart from another's.
    std::snprintf(name, sizeof name, "/tmp/tessel-%lu-%016llx.lock", static_cast<unsigned long>(geteuid()), hash);
    return name;
}

int AcquireInstanceLock(const char* key) {
    const std::string path = InstanceLockPath(key);
    // Never through a link, and without waiting on a FIFO someone put there.
    int fd = open(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0600);
    if (fd < 0) return -2;
    // Only a plain file of our own, with no other name, is a lock of ours. A
    // file another user made at the name (in /tmp, where anyone may) could be
    // held by them to keep this user's game from starting: it is left alone.
    struct stat info;
    if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || info.st_uid != geteuid() || info.st_nlink != 1) {
        close(fd);
        return -2;
    }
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
