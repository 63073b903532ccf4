// The save file Data.dat: the whole SaveData record, byte for byte.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <bit>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "archive/plain_file_ops.h"
#include "platform/kit_language.h"
#include "platform/kit_system.h"
#include "shell/shell.h"

// The file holds little-endian integers and is the record's memory image.
static_assert(std::endian::native == std::endian::little, "Data.dat is the little-endian record");

namespace {

constexpr char kSavePath[] = "Data.dat";

// Set when Data.dat is there but could not be read: the run plays with the
// defaults and the exit leaves the file alone.
bool keep_unread_file = false;

void SetDefaults() {
    SaveData.error_flag = 0;
    SaveData.speed = 4;
    SaveData.cpu_level = 3;
    SaveData.shot_counter = 1;
}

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

// Writes the whole record at the start of `fd`.
bool WriteWhole(int fd) {
    const auto* bytes = reinterpret_cast<const char*>(&SaveData);
    size_t done = 0;
    while (done < sizeof SaveData) {
        const ssize_t wrote = pwrite(fd, bytes + done, sizeof SaveData - done, static_cast<off_t>(done));
        if (wrote < 0 && errno == EINTR) continue;
        if (wrote <= 0) return false;
        done += static_cast<size_t>(wrote);
    }
    return true;
}

// The record written over the old one in place, for where no temporary file
// can be made. Nothing is cut first: a kill midway leaves a file of full
// length, with old bytes where new ones had not yet arrived, never a short
// file that would load with zero hi-scores. Excess length of a longer file
// is cut only once the record is in.
bool WriteInPlace(const char* path) {
    const int fd = OpenRegularFile(path, O_WRONLY | O_CREAT);
    if (fd < 0) return false;
    const bool written = WriteWhole(fd) && ftruncate(fd, sizeof SaveData) == 0;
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

// Writes the whole record to Data.dat. The record goes to a temporary file
// beside it first and replaces Data.dat only once it is completely on disk,
// so a crash or a full disk during the write leaves the old file whole. The
// replacement keeps what writing the file in place would keep: a Data.dat
// that may not be written stays as it is, a link stays a link (the file it
// points to is replaced) and the file's permissions stay. Only a regular file
// is ever replaced or written: a device, a FIFO or a directory of that name,
// or at the end of the link, is left alone. Where no temporary file can be
// made beside it, Data.dat is written in place.
bool WriteRecord() {
    char target[PATH_MAX];
    struct stat link;
    if (lstat(kSavePath, &link) == 0 && S_ISLNK(link.st_mode)) {
        // A link to nowhere: writing through it makes the file it names.
        if (!realpath(kSavePath, target)) return WriteInPlace(kSavePath);
    } else {
        std::strcpy(target, kSavePath);
    }
    struct stat existing;
    const bool exists = stat(target, &existing) == 0;
    if (exists && (!S_ISREG(existing.st_mode) || access(target, W_OK) != 0)) return false;

    char temp[PATH_MAX + 8];
    std::snprintf(temp, sizeof temp, "%s.tmp", target);
    const int fd = CreateTemporary(temp);
    if (fd < 0) return WriteInPlace(target);
    if (exists) fchmod(fd, existing.st_mode & 07777);
    bool written = WriteWhole(fd) && fsync(fd) == 0;
    written = close(fd) == 0 && written;
    if (!written || std::rename(temp, target) != 0) {
        unlink(temp);
        return false;
    }
    SyncDirectoryOf(target);
    return true;
}

// Whether a Data.dat stands there although it could not be opened for
// reading (`open_error` is the open's errno); `why` then says what is wrong.
// Only a name that leads nowhere (no file, or a link to nowhere) is missing.
bool PresentButUnreadable(int open_error, char* why, size_t why_size) {
    struct stat info;
    if (stat(kSavePath, &info) != 0) {
        if (errno == ENOENT) return false;
        open_error = errno;   // a folder on the way that may not be searched
    } else if (!S_ISREG(info.st_mode)) {
        std::snprintf(why, why_size, "%s", "not a regular file");
        return true;
    }
    std::snprintf(why, why_size, "%s", std::strerror(open_error));
    return true;
}

void ReportUnreadable(const char* why) {
    char folder[PATH_MAX];
    if (!getcwd(folder, sizeof folder)) std::strcpy(folder, ".");
    char line[PATH_MAX + 512];
    std::snprintf(line, sizeof line,
                  KitText("%s/%s cannot be read (%s): playing with the default settings, and the file is "
                          "left as it is (its hi-scores too); nothing is saved this time"),
                  std::strcmp(folder, "/") == 0 ? "" : folder, kSavePath, why);
    KitReportProblem(line);
}

}  // namespace

void LoadSaveData() {
    std::memset(&SaveData, 0, sizeof SaveData);
    keep_unread_file = false;
    FILE* file = OpenRegularForReading(kSavePath);
    if (!file) {
        const int open_error = errno;
        SetDefaults();
        char why[256];
        if (PresentButUnreadable(open_error, why, sizeof why)) {
            // Departs from the rule that a file which cannot be opened is
            // created anew: a Data.dat that is there but unreadable (mode
            // 200, say) is not missing, and replacing it would lose every
            // hi-score in it. The defaults stay in memory only.
            keep_unread_file = true;
            ReportUnreadable(why);
        } else if (WriteRecord()) {
            // When the file cannot be created either, the defaults stay in
            // memory and nothing is read.
            file = OpenRegularForReading(kSavePath);
        }
    }
    if (file) {
        // A short file fills the record from its start (the rest stays zero);
        // a longer one gives only its first 39220 bytes.
        std::fread(&SaveData, 1, sizeof SaveData, file);
        std::fclose(file);
    }
    if (SaveData.error_flag != 0) shell.scene = SaveError;
    if (SaveData.speed <= 0) SaveData.speed = 1;
    if (SaveData.speed >= 100) SaveData.speed = 99;
    if (SaveData.cpu_level <= 0) SaveData.cpu_level = 1;
    if (SaveData.cpu_level >= 100) SaveData.cpu_level = 99;
}

void StoreSaveData() {
    // Nothing is saved when the file cannot be written, nor over a file that
    // could not be read at the start; the exit goes on.
    if (keep_unread_file) return;
    WriteRecord();
}
