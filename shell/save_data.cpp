// The save file Data.dat: the whole SaveData record, byte for byte.
#include <bit>
#include <cstdio>
#include <cstring>

#include "archive/plain_file_ops.h"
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

// Writes the whole record to Data.dat through the safe replacement: a crash
// or a full disk during the write leaves the old file whole.
bool WriteRecord() { return ReplaceRegularFile(kSavePath, &SaveData, sizeof SaveData); }

}  // namespace

void LoadSaveData() {
    std::memset(&SaveData, 0, sizeof SaveData);
    FILE* file = OpenRegularForReading(kSavePath);
    if (!file) {
        SetDefaults();
        // When the file cannot be created either, the defaults stay in memory
        // and nothing is read.
        if (WriteRecord()) file = OpenRegularForReading(kSavePath);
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
