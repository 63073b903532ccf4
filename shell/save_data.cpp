// The save file Data.dat: the whole SaveData record, byte for byte.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <bit>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "shell/shell.h"

// The file holds little-endian integers and is the record's memory image.
static_assert(std::endian::native == std::endian::little, "Data.dat is the little-endian record");

namespace {

constexpr char kSavePath[] = "Data.dat";

void SetDefaults() {
    SaveData.error_flag = 0;
    SaveData.speed = 4;
    SaveData.cpu_level = 3;
    SaveData.shot_counter = 1;
}

// Opens Data.dat for reading when it is a regular file.
FILE* OpenForReading() {
    FILE* file = std::fopen(kSavePath, "rb");
    if (!file) return nullptr;
    struct stat info;
    if (fstat(fileno(file), &info) != 0 || !S_ISREG(info.st_mode)) {
        std::fclose(file);
        return nullptr;
    }
    return file;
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

// Writes the record into `file` and closes it; `sync` waits until it is on disk.
bool WriteWhole(FILE* file, bool sync) {
    bool written = std::fwrite(&SaveData, sizeof SaveData, 1, file) == 1;
    written = std::fflush(file) == 0 && written;
    if (sync) written = fsync(fileno(file)) == 0 && written;
    return std::fclose(file) == 0 && written;
}

// The record written straight into `path`, as a plain "wb" open does.
bool WriteInPlace(const char* path) {
    FILE* file = std::fopen(path, "wb");
    return file && WriteWhole(file, false);
}

// Writes the whole record to Data.dat. The record goes to a temporary file
// beside it first and replaces Data.dat only once it is completely on disk,
// so a crash or a full disk during the write leaves the old file whole. The
// replacement keeps what writing the file in place would keep: a Data.dat
// that may not be written stays as it is, a link stays a link (the file it
// points to is replaced) and the file's permissions stay. Where no
// temporary file can be made beside it, Data.dat is written in place.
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
    if (exists && access(target, W_OK) != 0) return false;

    char temp[PATH_MAX + 8];
    std::snprintf(temp, sizeof temp, "%s.tmp", target);
    FILE* file = std::fopen(temp, "wb");
    if (!file) return WriteInPlace(target);
    if (exists) fchmod(fileno(file), existing.st_mode & 07777);
    if (!WriteWhole(file, true) || std::rename(temp, target) != 0) {
        std::remove(temp);
        return false;
    }
    SyncDirectoryOf(target);
    return true;
}

}  // namespace

void LoadSaveData() {
    std::memset(&SaveData, 0, sizeof SaveData);
    FILE* file = OpenForReading();
    if (!file) {
        SetDefaults();
        // When the file cannot be created either, the defaults stay in memory
        // and nothing is read.
        if (WriteRecord()) file = OpenForReading();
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
    // Nothing is saved when the file cannot be written; the exit goes on.
    WriteRecord();
}
