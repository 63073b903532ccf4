// The plain file-operation set: direct, shared reads of files on disk.
// Reads are synchronous, so `is_idle` always reports idle; `use_cache` and
// `async` are accepted and need no background reader.
#include "archive/plain_file_ops.h"

#include <dirent.h>
#include <fcntl.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <mutex>

namespace {

// Serves file calls from POSIX descriptors. An open resolves the name against the disk, accepts
// only a regular file and puts a heap record in a global slot table; the handle is the slot number
// plus one. Read, seek, tell and end-of-file calls look that record up and use its own position,
// leaving the descriptor's offset alone. Directory searches keep a separate heap record whose
// address is the handle. Either record lives until its close call, and its handle must not be used
// afterwards. The path resolver and the regular-file openers at the end are also usable from other
// sources.
struct PlainFile {
    int fd = -1;
    int64_t size = 0;
    int64_t position = 0;
    // Set by a read that delivers no whole element and cleared by a seek; delivering the last byte
    // does not set it.
    bool at_end = false;
};

// Handles are slot + 1. Slots are looked up without a lock (one handle is used
// by one thread); open and close take the lock to claim and free them.
constexpr size_t PlainSlotCount = 1u << 17;
std::array<std::atomic<PlainFile*>, PlainSlotCount> g_files{};
std::mutex g_files_lock;
// Where the next search for a free slot starts, guarded by g_files_lock. It may equal
// PlainSlotCount, which PlainOpen wraps to 0.
size_t g_next_free_hint = 0;

PlainFile* FileOf(FileHandle handle) {
    if (handle == 0 || handle > PlainSlotCount) return nullptr;
    // Pairs with the release store in PlainOpen: a thread that sees the pointer also sees the
    // fields filled in before it.
    return g_files[handle - 1].load(std::memory_order_acquire);
}

std::string WithSlashes(const char* path) {
    std::string s(path);
    for (char& c : s)
        if (c == '\\') c = '/';
    return s;
}

bool Exists(const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0;
}

// The entry of `directory` whose name equals `name` ignoring ASCII case.
bool FindCaseless(const std::string& directory, const std::string& name, std::string& found) {
    DIR* dir = opendir(directory.empty() ? "." : directory.c_str());
    if (!dir) return false;
    bool ok = false;
    while (dirent* entry = readdir(dir)) {
        // When several entries differ only in case, the first one readdir gives wins, and that
        // order is up to the file system.
        if (strcasecmp(entry->d_name, name.c_str()) == 0) {
            found = entry->d_name;
            ok = true;
            break;
        }
    }
    closedir(dir);
    return ok;
}

// Gives local time from year down to second, or six zeros when the conversion fails. tm counts
// years from 1900 and months from 0, so tm_year 124 and tm_mon 0 become 2024 and 1.
void BreakDownTime(time_t t, uint32_t out[6]) {
    tm local{};
    if (!localtime_r(&t, &local)) {
        memset(out, 0, 6 * sizeof(uint32_t));
        return;
    }
    out[0] = static_cast<uint32_t>(local.tm_year + 1900);
    out[1] = static_cast<uint32_t>(local.tm_mon + 1);
    out[2] = static_cast<uint32_t>(local.tm_mday);
    out[3] = static_cast<uint32_t>(local.tm_hour);
    out[4] = static_cast<uint32_t>(local.tm_min);
    out[5] = static_cast<uint32_t>(local.tm_sec);
}

// `*` and `?` against a name, ignoring ASCII case, as the game's original file
// system lists directories.
bool WildcardMatch(const char* name, const char* pattern) {
    const char* star = nullptr;
    const char* resume = nullptr;
    while (*name) {
        if (*pattern == '*') {
            star = pattern++;
            resume = name;
        } else if (*pattern == '?' || (*pattern && tolower(static_cast<unsigned char>(*pattern)) ==
                                                       tolower(static_cast<unsigned char>(*name)))) {
            ++pattern;
            ++name;
        } else if (star) {
            // Backtracks by letting the last star take one more character. For the name "abcb" and
            // the pattern "*b", the star takes "a", the "b" matches but "cb" is left over, so the
            // star grows to "abc" and the final "b" matches. Earlier stars need no retry.
            pattern = star + 1;
            name = ++resume;
        } else {
            return false;
        }
    }
    while (*pattern == '*') ++pattern;
    return *pattern == 0;
}

struct PlainFind {
    DIR* dir = nullptr;
    std::string directory;  // with a trailing slash, or empty for "."
    std::string pattern;
};

// Moves the directory stream on to the next entry that matches and can be described. `found` is
// written only on success. "." and ".." are entries like the others, so the pattern "*" returns
// them too.
bool NextMatch(PlainFind& find, FoundFile* found) {
    while (dirent* entry = readdir(find.dir)) {
        if (!WildcardMatch(entry->d_name, find.pattern.c_str())) continue;
        // The name must fit together with its terminator for the strcpy below; a longer one is
        // passed over, not cut.
        if (strlen(entry->d_name) >= sizeof(found->name)) continue;
        const std::string full = find.directory + entry->d_name;
        struct stat st;
        if (stat(full.c_str(), &st) != 0) continue;
        memset(found, 0, sizeof(*found));
        strcpy(found->name, entry->d_name);
        found->is_directory = S_ISDIR(st.st_mode) ? 1 : 0;
        const uint64_t size = S_ISDIR(st.st_mode) ? 0 : static_cast<uint64_t>(st.st_size);
        found->size = static_cast<uint32_t>(size);
        found->size_high = static_cast<uint32_t>(size >> 32);
        // The inode change time is the nearest POSIX has to a creation time.
        BreakDownTime(st.st_ctime < st.st_mtime ? st.st_ctime : st.st_mtime, found->created);
        BreakDownTime(st.st_mtime, found->written);
        return true;
    }
    return false;
}

FileHandle PlainOpen(const char* path, int /*use_cache*/, int /*spare*/, int /*async*/) {
    if (path == nullptr || *path == 0) return 0;
    const std::string resolved = ResolvePathOnDisk(path);
    struct stat st;
    const int fd = OpenRegularFile(resolved.c_str(), O_RDONLY, &st);
    if (fd < 0) return 0;
    auto* file = new PlainFile;
    file->fd = fd;
    file->size = st.st_size;
    std::lock_guard<std::mutex> lock(g_files_lock);
    for (size_t n = 0; n < PlainSlotCount; ++n) {
        // Scans from the hint and wraps round, so a freed slot is usually not reused at once. With
        // the hint at 131072, the first slot tried is 0.
        const size_t slot = (g_next_free_hint + n) % PlainSlotCount;
        if (g_files[slot].load(std::memory_order_relaxed) == nullptr) {
            g_files[slot].store(file, std::memory_order_release);
            g_next_free_hint = slot + 1;
            return static_cast<FileHandle>(slot + 1);
        }
    }
    ::close(fd);
    delete file;
    return 0;
}

int PlainClose(FileHandle handle) {
    PlainFile* file;
    {
        std::lock_guard<std::mutex> lock(g_files_lock);
        // Looking up and clearing the slot under one lock keeps two concurrent closes of a handle
        // from both taking, and then freeing, the same record.
        file = FileOf(handle);
        if (!file) return -1;
        g_files[handle - 1].store(nullptr, std::memory_order_release);
    }
    ::close(file->fd);
    delete file;
    return 0;
}

int32_t PlainTell(FileHandle handle) {
    PlainFile* file = FileOf(handle);
    if (!file) return -1;
    return static_cast<int32_t>(file->position);
}

int PlainSeek(FileHandle handle, int32_t offset, int origin) {
    PlainFile* file = FileOf(handle);
    if (!file) return -1;
    int64_t base;
    switch (origin) {
    case 0: base = 0; break;
    case 1: base = file->position; break;
    case 2: base = file->size; break;
    default: return -1;
    }
    // Added in 64 bits, so the sum cannot overflow. The upper limit keeps the position within what
    // PlainTell can return. A target past the end of the file is accepted; the next read then
    // finds nothing left.
    const int64_t target = base + offset;
    if (target < 0 || target > INT32_MAX) return -1;
    file->position = target;
    file->at_end = false;
    return 0;
}

// Counts in whole elements, as fread does. On a 10-byte file with size 4 and count 5, the first
// read delivers 2 elements and moves the position to 8; the second finds 2 bytes left, delivers 0
// and sets at_end.
int PlainRead(void* buffer, size_t size, size_t count, FileHandle handle) {
    PlainFile* file = FileOf(handle);
    if (!file) return -1;
    // Asking for nothing reads nothing and is no read at the end.
    if (size == 0 || count == 0) return 0;
    const int64_t left = file->size > file->position ? file->size - file->position : 0;
    size_t whole = static_cast<size_t>(left) / size;
    if (whole > count) whole = count;
    if (whole > INT32_MAX) whole = INT32_MAX;
    if (whole == 0) {
        file->at_end = true;
        return 0;
    }
    const size_t bytes = whole * size;
    size_t done = 0;
    while (done < bytes) {
        const ssize_t got = pread(file->fd, static_cast<uint8_t*>(buffer) + done, bytes - done,
                                  static_cast<off_t>(file->position + static_cast<int64_t>(done)));
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) break;  // the file shrank under us: deliver what whole elements arrived
        done += static_cast<size_t>(got);
    }
    // Bytes of an incomplete last element may already be in the buffer, but they are not counted
    // and the position stays before them, so the next read fetches them again.
    whole = done / size;
    file->position += static_cast<int64_t>(whole * size);
    if (whole == 0) file->at_end = true;
    return static_cast<int>(whole);
}

int PlainEof(FileHandle handle) {
    PlainFile* file = FileOf(handle);
    if (!file) return -1;
    return file->at_end ? -1 : 0;
}

int PlainIsIdle(FileHandle handle) { return FileOf(handle) ? 1 : -1; }

int PlainSetCurrentDir(const char* path) {
    if (path == nullptr) return -1;
    // chdir moves the whole process, so relative names in later opens and searches start from the
    // new directory.
    return chdir(ResolvePathOnDisk(path).c_str()) == 0 ? 0 : -1;
}

int PlainGetCurrentDir(char* buffer) {
    if (buffer == nullptr) return -1;
    // `buffer` must have room for 256 bytes; a path that needs more, terminator included, makes
    // the call fail.
    return getcwd(buffer, 256) ? 0 : -1;
}

// Splits at the last slash: wildcards work in the final component only, and the folder before it
// is resolved against the disk. "Data\*.png" searches "Data/", or "data/" if that is the disk's
// spelling, for "*.png".
FindHandle PlainFindFirst(const char* pattern, FoundFile* found) {
    if (pattern == nullptr || found == nullptr) return -1;
    const std::string full = WithSlashes(pattern);
    const size_t cut = full.find_last_of('/');
    auto* find = new PlainFind;
    std::string directory;
    if (cut == std::string::npos) {
        find->pattern = full;
    } else {
        directory = full.substr(0, cut + 1);
        find->pattern = full.substr(cut + 1);
        directory = ResolvePathOnDisk(directory.c_str());
        if (directory.empty() || directory.back() != '/') directory += '/';
    }
    find->directory = directory;
    find->dir = opendir(directory.empty() ? "." : directory.c_str());
    // The first match is fetched here, and a search without one is freed at once. A returned
    // handle therefore comes with one result already delivered and must go to PlainFindClose.
    if (!find->dir || !NextMatch(*find, found)) {
        if (find->dir) closedir(find->dir);
        delete find;
        return -1;
    }
    return reinterpret_cast<FindHandle>(find);
}

int PlainFindNext(FindHandle handle, FoundFile* found) {
    if (handle == -1 || handle == 0 || found == nullptr) return -1;
    auto* find = reinterpret_cast<PlainFind*>(handle);
    return NextMatch(*find, found) ? 0 : -1;
}

int PlainFindClose(FindHandle handle) {
    if (handle == -1 || handle == 0) return -1;
    auto* find = reinterpret_cast<PlainFind*>(handle);
    closedir(find->dir);
    delete find;
    return 0;
}

}  // namespace

std::string ResolvePathOnDisk(const char* path) {
    std::string written = WithSlashes(path);
    if (written.empty() || Exists(written)) return written;
    // Walk the components, keeping each one as written when it exists and
    // otherwise taking the entry that matches it without regard to case.
    std::string resolved;
    size_t start = 0;
    if (written[0] == '/') {
        resolved = "/";
        start = 1;
    }
    while (start <= written.size()) {
        size_t end = written.find('/', start);
        if (end == std::string::npos) end = written.size();
        const std::string component = written.substr(start, end - start);
        if (!component.empty()) {
            // With data/image.png on disk, "Data\Image.PNG" first finds "data" in the current
            // directory, then "image.png" in "data/". A component without a match stays as
            // written, so a file yet to be created keeps its name below the corrected folders.
            std::string candidate = resolved + component;
            std::string match;
            if (component != "." && component != ".." && !Exists(candidate) &&
                FindCaseless(resolved, component, match))
                candidate = resolved + match;
            resolved = candidate;
            if (end < written.size()) resolved += '/';
        }
        start = end + 1;
    }
    return resolved;
}

int OpenRegularFile(const char* path, int flags, struct stat* info) {
    const int fd = ::open(path, flags | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0666);
    // errno from the failed open must reach the caller: CreateTemporary tests it for EEXIST.
    if (fd < 0) return -1;
    struct stat status;
    // Checks the descriptor and not the path, so the file tested is the one opened even if the
    // name is replaced meanwhile.
    if (fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) {
        ::close(fd);
        return -1;
    }
    // Only the open needed it; reads and writes of the file block as usual.
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    if (info) *info = status;
    return fd;
}

std::FILE* OpenRegularForReading(const char* path) {
    const int fd = OpenRegularFile(path, O_RDONLY);
    if (fd < 0) return nullptr;
    std::FILE* stream = fdopen(fd, "rb");
    // On success the stream owns the descriptor and fclose closes it; only on failure is it still
    // ours to close.
    if (!stream) ::close(fd);
    return stream;
}

std::FILE* OpenRegularForWriting(const char* path) {
    const int fd = OpenRegularFile(path, O_WRONLY | O_CREAT);
    if (fd < 0) return nullptr;
    // The file is emptied here, after the regular-file check, because fdopen with "wb" does not
    // truncate.
    std::FILE* stream = ftruncate(fd, 0) == 0 ? fdopen(fd, "wb") : nullptr;
    if (!stream) ::close(fd);
    return stream;
}

// The entries are matched by position, so their order must follow the members of FileOps. The
// extern declaration in the header gives this const object external linkage.
const FileOps PlainFileOpsTable = {
    PlainOpen, PlainClose, PlainTell, PlainSeek, PlainRead, PlainEof,
    PlainIsIdle, PlainSetCurrentDir, PlainGetCurrentDir, PlainFindFirst, PlainFindNext, PlainFindClose,
};

const FileOps& PlainFileOps() { return PlainFileOpsTable; }
