// The save file: creation with defaults, short and long files, clamping, the
// error flag, unwritable places and interrupted writes.
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstring>
#include <fstream>
#include <iterator>
#include <vector>

#include <gtest/gtest.h>

#include "shell/shell.h"
#include "temp_dir.h"

namespace {

std::vector<uint8_t> ReadFile(const char* path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void WriteFile(const char* path, const void* data, size_t size) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(static_cast<const char*>(data), static_cast<std::streamsize>(size));
}

int32_t IntAt(const std::vector<uint8_t>& bytes, size_t offset) {
    return static_cast<int32_t>(bytes[offset] | bytes[offset + 1] << 8 | bytes[offset + 2] << 16 |
                                static_cast<uint32_t>(bytes[offset + 3]) << 24);
}

std::vector<uint8_t> RecordBytes(int32_t error_flag, int32_t speed, int32_t cpu, int32_t shots) {
    SaveRecord record{};
    record.error_flag = error_flag;
    record.speed = speed;
    record.cpu_level = cpu;
    record.shot_counter = shots;
    record.hi_score[speed > 0 && speed < 100 ? speed - 1 : 0][98] = 12345678;
    std::vector<uint8_t> bytes(sizeof record);
    std::memcpy(bytes.data(), &record, sizeof record);
    return bytes;
}

class SaveDataTest : public ::testing::Test {
protected:
    void SetUp() override {
        shell = ShellState{};
        std::memset(&SaveData, 0xA5, sizeof SaveData);   // loading must not depend on what was there
    }
    TempDirectory dir;
};

TEST_F(SaveDataTest, MissingFileIsCreatedWithDefaults) {
    LoadSaveData();
    std::vector<uint8_t> bytes = ReadFile("Data.dat");
    ASSERT_EQ(bytes.size(), 39220u);
    EXPECT_EQ(IntAt(bytes, 0), 0);
    EXPECT_EQ(IntAt(bytes, 4), 4);
    EXPECT_EQ(IntAt(bytes, 8), 3);
    EXPECT_EQ(IntAt(bytes, 12), 1);
    EXPECT_TRUE(std::all_of(bytes.begin() + 16, bytes.end(), [](uint8_t b) { return b == 0; }));
    EXPECT_EQ(SaveData.speed, 4);
    EXPECT_EQ(SaveData.cpu_level, 3);
    EXPECT_EQ(SaveData.shot_counter, 1);
    EXPECT_EQ(SaveData.hi_score[98][98], 0);
    EXPECT_EQ(shell.scene, Logo);
}

TEST_F(SaveDataTest, ShortFileFillsTheRecordFromItsStart) {
    // error 0, speed 7, then only the low two bytes of cpu_level (0x0102).
    const uint8_t bytes[] = {0, 0, 0, 0, 7, 0, 0, 0, 2, 1};
    WriteFile("Data.dat", bytes, sizeof bytes);
    LoadSaveData();
    EXPECT_EQ(SaveData.speed, 7);
    EXPECT_EQ(SaveData.cpu_level, 99);   // 0x0102 = 258, clamped
    EXPECT_EQ(SaveData.shot_counter, 0);
    EXPECT_EQ(SaveData.hi_score[0][0], 0);
    StoreSaveData();
    EXPECT_EQ(ReadFile("Data.dat").size(), 39220u);
}

TEST_F(SaveDataTest, LongFileGivesItsFirstRecordAndIsRewrittenAtExactSize) {
    std::vector<uint8_t> bytes = RecordBytes(0, 12, 34, 56);
    bytes.resize(bytes.size() + 100, 0xEE);
    WriteFile("Data.dat", bytes.data(), bytes.size());
    LoadSaveData();
    EXPECT_EQ(SaveData.speed, 12);
    EXPECT_EQ(SaveData.cpu_level, 34);
    EXPECT_EQ(SaveData.shot_counter, 56);
    EXPECT_EQ(SaveData.hi_score[11][98], 12345678);
    StoreSaveData();
    std::vector<uint8_t> stored = ReadFile("Data.dat");
    bytes.resize(39220);
    EXPECT_EQ(stored, bytes);
}

TEST_F(SaveDataTest, SpeedAndCpuLevelAreClampedAndWrittenBackClamped) {
    struct Case { int32_t speed, cpu, want_speed, want_cpu; };
    const Case cases[] = {
        {-5, 150, 1, 99}, {0, 100, 1, 99}, {1, 99, 1, 99}, {100, 0, 99, 1},
        {99, 1, 99, 1}, {INT32_MIN, INT32_MAX, 1, 99},
        {20, 60, 20, 60},   // a CPU level above the speed is kept
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "speed " << c.speed << " cpu " << c.cpu);
        std::vector<uint8_t> bytes = RecordBytes(0, c.speed, c.cpu, 9);
        WriteFile("Data.dat", bytes.data(), bytes.size());
        LoadSaveData();
        EXPECT_EQ(SaveData.speed, c.want_speed);
        EXPECT_EQ(SaveData.cpu_level, c.want_cpu);
        EXPECT_EQ(SaveData.shot_counter, 9);
        StoreSaveData();
        std::vector<uint8_t> stored = ReadFile("Data.dat");
        ASSERT_EQ(stored.size(), 39220u);
        EXPECT_EQ(IntAt(stored, 4), c.want_speed);
        EXPECT_EQ(IntAt(stored, 8), c.want_cpu);
    }
}

TEST_F(SaveDataTest, ErrorFlagLeadsToTheSaveErrorSceneAndIsKept) {
    std::vector<uint8_t> bytes = RecordBytes(0x100, 5, 5, 1);   // only the second byte set
    WriteFile("Data.dat", bytes.data(), bytes.size());
    LoadSaveData();
    EXPECT_EQ(shell.scene, SaveError);
    EXPECT_EQ(SaveData.error_flag, 0x100);
    StoreSaveData();
    EXPECT_EQ(IntAt(ReadFile("Data.dat"), 0), 0x100);
}

TEST_F(SaveDataTest, StoreReplacesTheWholeFileAndLeavesNoTemporary) {
    LoadSaveData();
    SaveData.hi_score[3][2] = 777;
    SaveData.shot_counter = 42;
    StoreSaveData();
    std::vector<uint8_t> stored = ReadFile("Data.dat");
    ASSERT_EQ(stored.size(), 39220u);
    EXPECT_EQ(IntAt(stored, 12), 42);
    EXPECT_EQ(IntAt(stored, 16 + 4 * (99 * 3 + 2)), 777);
    EXPECT_FALSE(std::filesystem::exists("Data.dat.tmp"));
}

// Replacing the file keeps what writing it in place keeps: a link stays a
// link to the file that receives the record, and the permissions stay.
TEST_F(SaveDataTest, StoreKeepsALinkAndThePermissions) {
    std::vector<uint8_t> original = RecordBytes(0, 8, 8, 5);
    std::filesystem::create_directory("saves");
    WriteFile("saves/real.dat", original.data(), original.size());
    std::filesystem::permissions("saves/real.dat", std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
    std::filesystem::create_symlink("saves/real.dat", "Data.dat");
    LoadSaveData();
    EXPECT_EQ(SaveData.speed, 8);
    SaveData.shot_counter = 77;
    StoreSaveData();
    EXPECT_TRUE(std::filesystem::is_symlink("Data.dat"));
    EXPECT_EQ(IntAt(ReadFile("saves/real.dat"), 12), 77);
    EXPECT_EQ(std::filesystem::status("saves/real.dat").permissions(),
              std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
    EXPECT_FALSE(std::filesystem::exists("saves/real.dat.tmp"));
    EXPECT_FALSE(std::filesystem::exists("Data.dat.tmp"));
}

// A Data.dat the player may not write (read-only, or not even readable) is
// never replaced: not at exit, and not by the start-up that cannot read it.
// The superuser may write any file, so this needs an ordinary user.
TEST_F(SaveDataTest, AFileThatMayNotBeWrittenIsNeverReplaced) {
    if (geteuid() == 0) GTEST_SKIP() << "permissions do not bind the superuser";
    std::vector<uint8_t> original = RecordBytes(0, 8, 8, 5);
    WriteFile("Data.dat", original.data(), original.size());
    std::filesystem::permissions("Data.dat", std::filesystem::perms::owner_read);
    LoadSaveData();
    SaveData.shot_counter = 77;
    StoreSaveData();
    EXPECT_EQ(ReadFile("Data.dat"), original);

    std::filesystem::permissions("Data.dat", std::filesystem::perms::none);
    LoadSaveData();
    EXPECT_EQ(SaveData.speed, 4);   // the defaults, in memory only
    StoreSaveData();
    std::filesystem::permissions("Data.dat", std::filesystem::perms::owner_read);
    EXPECT_EQ(ReadFile("Data.dat"), original);
}

// A directory where no file can be made: the working directory after it was
// removed (this holds even for the superuser, unlike file permissions).
TEST_F(SaveDataTest, NoFileCanBeMadeKeepsTheDefaultsInMemory) {
    std::filesystem::create_directory("gone");
    std::filesystem::current_path("gone");
    std::filesystem::remove(dir.Path() / "gone");
    LoadSaveData();
    EXPECT_EQ(SaveData.error_flag, 0);
    EXPECT_EQ(SaveData.speed, 4);
    EXPECT_EQ(SaveData.cpu_level, 3);
    EXPECT_EQ(SaveData.shot_counter, 1);
    EXPECT_EQ(SaveData.hi_score[50][50], 0);
    EXPECT_EQ(shell.scene, Logo);
    StoreSaveData();   // nothing saved, nothing reported
    std::filesystem::current_path(dir.Path());
    EXPECT_FALSE(std::filesystem::exists("Data.dat"));
}

// Data.dat is a directory: it can be neither read as a record nor replaced.
TEST_F(SaveDataTest, DirectoryInPlaceOfTheFileIsNotRead) {
    std::filesystem::create_directory("Data.dat");
    LoadSaveData();
    EXPECT_EQ(SaveData.speed, 4);
    EXPECT_EQ(SaveData.cpu_level, 3);
    EXPECT_EQ(SaveData.shot_counter, 1);
    StoreSaveData();
    EXPECT_TRUE(std::filesystem::is_directory("Data.dat"));
    EXPECT_FALSE(std::filesystem::exists("Data.dat.tmp"));
}

// The disk fills up halfway through the write (a file-size limit makes the
// write fail after 1000 bytes): the hi-scores already in Data.dat survive.
TEST_F(SaveDataTest, InterruptedWriteKeepsTheOldFile) {
    std::vector<uint8_t> original = RecordBytes(0, 8, 8, 5);
    WriteFile("Data.dat", original.data(), original.size());
    LoadSaveData();
    SaveData.hi_score[7][7] = 999;

    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        std::signal(SIGXFSZ, SIG_IGN);
        rlimit limit{1000, 1000};
        setrlimit(RLIMIT_FSIZE, &limit);
        StoreSaveData();
        _exit(0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(ReadFile("Data.dat"), original);
    EXPECT_FALSE(std::filesystem::exists("Data.dat.tmp"));

    StoreSaveData();   // without the limit the same record goes through
    EXPECT_EQ(IntAt(ReadFile("Data.dat"), 16 + 4 * (99 * 7 + 7)), 999);
}

}  // namespace
