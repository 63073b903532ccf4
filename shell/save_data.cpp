// The save file Data.dat: the whole SaveData record, byte for byte.
#include <sys/stat.h>
#include <unistd.h>

#include <bit>
#include <cerrno>
#include <climits>
#include <cstdio>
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

// Writes the whole record to Data.dat by a safe replacement, so that a crash
// or a full disk during the write leaves the old file whole; where no
// temporary file can be made beside it, Data.dat is written in place.
bool WriteRecord() {
    return ReplaceRegularFile(kSavePath, &SaveData, sizeof SaveData, ReplaceFallback::WriteInPlace);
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
        // A replay's playback creates no save file.
        if (replay_playback) return;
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
