/*
 * Walks a folder on disk into a tree of entries that hold names, times, sizes and paths, and reads
 * a file's contents separately on request. ReadTree records the root's identity and those of the
 * files to leave out, then ReadFolder calls itself for each subfolder, sharing one Walk. Every
 * entry passes the link check before it is examined through its links. Failures are thrown as
 * PackError with the path, which ends the whole walk.
 */
#include "tools/kva/writer/disk_tree.h"
#include "tools/kva/writer/name_encoding.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <utility>
#include <vector>

namespace kva {

namespace {

constexpr int64_t SecondsFrom1601To1970 = 11644473600;
constexpr uint64_t TicksPerSecond = 10000000;

[[noreturn]] void Fail(const std::string& path, const std::string& why) {
    throw PackError("cannot pack \"" + ShowText(path) + "\": " + why);
}

// Inode numbers are unique only within one device, so both are compared. Different paths, hard
// links or followed links to one file give equal identities.
struct Identity {
    dev_t device;
    ino_t inode;
    bool operator==(const Identity&) const = default;
};

struct StatResult {
    bool is_directory;
    bool is_regular;
    Identity identity;
    uint64_t size;
    uint64_t created;
    uint64_t written;
};

StatResult StatFollowing(const std::string& path) {
    struct statx info {};
    if (statx(AT_FDCWD, path.c_str(), 0, STATX_BASIC_STATS | STATX_BTIME, &info) != 0) Fail(path, strerror(errno));
    StatResult result{};
    result.is_directory = S_ISDIR(info.stx_mode);
    result.is_regular = S_ISREG(info.stx_mode);
    // statx reports the device in two halves; joined, they compare equal to the st_dev that
    // ReadTree takes from stat.
    result.identity = {makedev(info.stx_dev_major, info.stx_dev_minor), info.stx_ino};
    result.size = info.stx_size;
    result.written = WindowsFileTime({static_cast<time_t>(info.stx_mtime.tv_sec), info.stx_mtime.tv_nsec});
    // Not every file system records a birth time; the write time stands in.
    result.created = (info.stx_mask & STATX_BTIME)
                         ? WindowsFileTime({static_cast<time_t>(info.stx_btime.tv_sec), info.stx_btime.tv_nsec})
                         : result.written;
    return result;
}

// `ancestors` is a stack of the folders open from the root down to the current one. ReadTree fills
// the members by position, so their order matters.
struct Walk {
    std::vector<Identity> ancestors;
    std::vector<Identity> leave_out;
    OutsideLinks outside;
    std::string root;  // the folder's own path with every link resolved
};

// The path with every link resolved, or empty where it cannot be resolved.
std::string ResolvedPath(const std::string& path) {
    char* resolved = realpath(path.c_str(), nullptr);
    if (!resolved) return {};
    std::string result = resolved;
    free(resolved);
    return result;
}

// Refuses a link among the folder's entries whose target lies outside the
// tree. Only links are looked at: every folder the walk enters lies inside.
void CheckLink(const std::string& path, const Walk& walk) {
    struct stat info {};
    if (walk.outside == OutsideLinks::Follow || lstat(path.c_str(), &info) != 0 || !S_ISLNK(info.st_mode)) return;
    const std::string target = ResolvedPath(path);
    if (target.empty()) return;  // a dangling link: the stat that follows names it
    const std::string& root = walk.root;
    // The character after the prefix must be a separator: for root "/a/b" the target "/a/b/c" is
    // inside, but "/a/bc" is not. The root "/" already ends in one.
    const bool inside = target == root || (target.size() > root.size() && target.compare(0, root.size(), root) == 0 &&
                                           (root == "/" || target[root.size()] == '/'));
    if (!inside) Fail(path, "a symbolic link leading outside the folder (to \"" + ShowText(target) + "\")");
}

void ReadFolder(const std::string& path, PackEntry& folder, Walk& walk) {
    DIR* dir = opendir(path.c_str());
    if (!dir) Fail(path, strerror(errno));
    std::vector<std::string> names;
    while (const dirent* item = readdir(dir)) {
        if (strcmp(item->d_name, ".") != 0 && strcmp(item->d_name, "..") != 0) names.emplace_back(item->d_name);
    }
    // Closed before the recursion, so a deep tree does not hold one open descriptor per level.
    closedir(dir);
    for (std::string& name : names) {
        const std::string child_path = path + "/" + name;
        CheckLink(child_path, walk);
        const StatResult info = StatFollowing(child_path);
        // Compared by identity, so a left-out file is also skipped under another name or through a
        // link. Folders are never left out.
        if (!info.is_directory &&
            std::find(walk.leave_out.begin(), walk.leave_out.end(), info.identity) != walk.leave_out.end())
            continue;
        PackEntry child;
        child.name = std::move(name);
        child.created = info.created;
        child.written = info.written;
        if (info.is_directory) {
            // Only open folders count: a link to a sibling folder packs its contents a second
            // time, while one to a parent would recurse without end.
            for (const Identity& ancestor : walk.ancestors)
                if (ancestor == info.identity) Fail(child_path, "a link back into its own folder");
            child.is_directory = true;
            walk.ancestors.push_back(info.identity);
            ReadFolder(child_path, child, walk);
            walk.ancestors.pop_back();
        } else if (info.is_regular) {
            child.source = child_path;
            child.size = info.size;
        } else {
            Fail(child_path, "neither a file nor a folder");
        }
        folder.children.push_back(std::move(child));
    }
}

}  // namespace

uint64_t WindowsFileTime(const timespec& unix_time) {
    // Unix time 0 becomes 11644473600 seconds, or 116444736000000000 ticks. Nanoseconds are cut to
    // whole ticks, so 250 ns gives 2.
    const int64_t seconds = static_cast<int64_t>(unix_time.tv_sec) + SecondsFrom1601To1970;
    if (seconds < 0) return 0;
    return static_cast<uint64_t>(seconds) * TicksPerSecond + static_cast<uint64_t>(unix_time.tv_nsec) / 100;
}

timespec UnixTime(uint64_t windows_file_time) {
    timespec result{};
    // The subtraction is signed because times before 1970 give negative seconds; the remainder
    // stays positive, as a timespec requires. A file time of 0 gives -11644473600 seconds.
    result.tv_sec = static_cast<time_t>(static_cast<int64_t>(windows_file_time / TicksPerSecond) - SecondsFrom1601To1970);
    result.tv_nsec = static_cast<long>(windows_file_time % TicksPerSecond) * 100;
    return result;
}

PackEntry ReadTree(const std::string& folder, const std::vector<std::string>& leave_out, OutsideLinks outside) {
    const StatResult info = StatFollowing(folder);
    if (!info.is_directory) Fail(folder, "not a folder");
    PackEntry root;
    root.is_directory = true;
    root.created = info.created;
    root.written = info.written;
    // The root is the first ancestor, so a link back to the top folder is caught too.
    Walk walk{{info.identity}, {}, outside, ResolvedPath(folder)};
    for (const std::string& path : leave_out) {
        struct stat left {};
        // A path that cannot be examined now is passed over, so a file must exist before this call
        // to be left out.
        if (stat(path.c_str(), &left) == 0) walk.leave_out.push_back({left.st_dev, left.st_ino});
    }
    ReadFolder(folder, root, walk);
    return root;
}

std::vector<uint8_t> ReadFileContents(const std::string& path) {
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) Fail(path, strerror(errno));
    std::vector<uint8_t> bytes;
    struct stat info {};
    // The size only saves reallocations; the loop reads to the end of the file, even if it has
    // grown or shrunk.
    if (fstat(fd, &info) == 0 && info.st_size > 0) bytes.reserve(static_cast<size_t>(info.st_size));
    uint8_t buffer[1 << 16];
    for (;;) {
        const ssize_t got = read(fd, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) {
            // Saved first, since close may change errno.
            const int error = errno;
            close(fd);
            Fail(path, strerror(error));
        }
        if (got == 0) break;
        bytes.insert(bytes.end(), buffer, buffer + got);
    }
    close(fd);
    return bytes;
}

}  // namespace kva
