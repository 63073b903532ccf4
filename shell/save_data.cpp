// The save file Data.dat: the whole SaveData record, byte for byte.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <bit>
#include <cstdio>
#include <cstring>

#include "shell/shell.h"

// The file holds little-endian integers and is the record's memory image.
static_assert(std::endian::native == std::endian::little, "Data.dat is the little-endian record");

namespace {

constexpr char kSavePath[] = "Data.dat";
constexpr char kTempPath[] = "Data.dat.tmp";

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

// Makes the directory entry of the rename durable too.
void SyncDirectory() {
    int dir = open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir < 0) return;
    fsync(dir);
    close(dir);
}

// Writes the whole record to Data.dat. The record goes to a temporary file
// beside it first and replaces Data.dat only once it is completely on disk,
// so a crash or a full disk during the write leaves the old file whole.
bool WriteRecord() {
    FILE* file = std::fopen(kTempPath, "wb");
    if (!file) return false;
    bool written = std::fwrite(&SaveData, sizeof SaveData, 1, file) == 1;
    written = std::fflush(file) == 0 && written;
    written = fsync(fileno(file)) == 0 && written;
    written = std::fclose(file) == 0 && written;
    if (!written || std::rename(kTempPath, kSavePath) != 0) {
        std::remove(kTempPath);
        return false;
    }
    SyncDirectory();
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
