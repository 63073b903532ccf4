// The save file: creation with defaults, short and long files, clamping, the
// error flag, unwritable places, odd files in its place and interrupted writes.
#include <fcntl.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstring>
#include <fstream>
#include <iterator>
#include <vector>

#include <gtest/gtest.h>

#include "platform/kit_window.h"
#include "shell/shell.h"
#include "temp_dir.h"
#include "tests/common/hang_guard.h"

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

// Runs `step` in a child process as an ordinary user (nobody, when the test
// runs as the superuser, whom file permissions do not bind); its exit status,
// or -1 when it did not exit normally.
template <typename Step>
int AsOrdinaryUser(Step step) {
    pid_t child = fork();
    if (child == 0) {
        if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0)) _exit(100);
        _exit(step());
    }
    int status = 0;
    if (child < 0 || waitpid(child, &status, 0) != child || !WIFEXITED(status)) return -1;
    return WEXITSTATUS(status);
}

// A Data.dat the player may not write (read-only, or not even readable) is
// never replaced: not at exit, and not by the start-up that cannot read it.
// The folder is the player's, so a new file could be put in its place.
TEST_F(SaveDataTest, AFileThatMayNotBeWrittenIsNeverReplaced) {
    std::vector<uint8_t> original = RecordBytes(0, 8, 8, 5);
    WriteFile("Data.dat", original.data(), original.size());
    if (geteuid() == 0) {
        ASSERT_EQ(chown(".", 65534, 65534), 0);
        ASSERT_EQ(chown("Data.dat", 65534, 65534), 0);
    }
    std::filesystem::permissions("Data.dat", std::filesystem::perms::owner_read);
    EXPECT_EQ(AsOrdinaryUser([] {
                  LoadSaveData();
                  if (SaveData.speed != 8) return 1;   // read-only still reads
                  SaveData.shot_counter = 77;
                  StoreSaveData();
                  return 0;
              }),
              0);
    EXPECT_EQ(ReadFile("Data.dat"), original);

    std::filesystem::permissions("Data.dat", std::filesystem::perms::none);
    EXPECT_EQ(AsOrdinaryUser([] {
                  KitSetLogFile(0);   // as the game runs: no kit_log.txt beside Data.dat
                  LoadSaveData();
                  if (SaveData.speed != 4) return 1;   // the defaults, in memory only
                  StoreSaveData();
                  return 0;
              }),
              0);
    std::filesystem::permissions("Data.dat", std::filesystem::perms::owner_read);
    EXPECT_EQ(ReadFile("Data.dat"), original);
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator("."), std::filesystem::directory_iterator{}), 1)
        << "a temporary file was left beside Data.dat";
}

// A Data.dat the player may write but not read (mode 200) is not a missing
// one: its hi-scores stay on disk, untouched at the start and at the exit,
// the run plays with the defaults, and stderr and the log say so.
TEST_F(SaveDataTest, AFileThatMayBeWrittenButNotReadKeepsItsHiScores) {
    const std::vector<uint8_t> original = RecordBytes(0, 8, 8, 5);
    WriteFile("Data.dat", original.data(), original.size());
    if (geteuid() == 0) {
        ASSERT_EQ(chown(".", 65534, 65534), 0);
        ASSERT_EQ(chown("Data.dat", 65534, 65534), 0);
    }
    ASSERT_EQ(chmod("Data.dat", 0200), 0);
    const int status = AsOrdinaryUser([] {
        const int said = open("said.txt", O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (said < 0 || dup2(said, STDERR_FILENO) < 0) return 2;
        KitSetLogFile(1);
        LoadSaveData();
        if (SaveData.speed != 4 || SaveData.cpu_level != 3 || SaveData.shot_counter != 1) return 1;
        if (SaveData.hi_score[7][98] != 0) return 1;
        SaveData.speed = 9;
        SaveData.hi_score[8][2] = 4321;
        StoreSaveData();
        KitSetLogFile(0);
        return 0;
    });
    if (status == 100) GTEST_SKIP() << "root could not run the test as uid 65534 (root reads a mode-200 file)";
    EXPECT_EQ(status, 0);
    ASSERT_EQ(chmod("Data.dat", 0600), 0);
    EXPECT_EQ(ReadFile("Data.dat"), original) << "the unreadable save file was written over";
    EXPECT_FALSE(std::filesystem::exists("Data.dat.tmp"));
    const std::vector<uint8_t> said_bytes = ReadFile("said.txt");
    const std::string said(said_bytes.begin(), said_bytes.end());
    EXPECT_NE(said.find("/Data.dat cannot be read (Permission denied)"), std::string::npos) << said;
    EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1) << said;
    const std::vector<uint8_t> log_bytes = ReadFile("kit_log.txt");
    EXPECT_NE(std::string(log_bytes.begin(), log_bytes.end()).find("Data.dat cannot be read"), std::string::npos);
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

// Data.dat that is not a regular file, itself or through a link: a FIFO (an
// open for reading would wait for a writer), a device node, a directory. It
// is never read, written or replaced: the defaults stay in memory and the
// thing stays what it was.
TEST_F(SaveDataTest, ANameThatIsNoRegularFileIsNeitherReadNorReplaced) {
    enum Kind { Fifo, Device, Directory };
    struct Case { const char* label; Kind kind; bool through_link; };
    const Case cases[] = {
        {"FIFO", Fifo, false}, {"link to a FIFO", Fifo, true},
        {"device", Device, false}, {"link to a device", Device, true},
        {"link to a directory", Directory, true},
    };
    int number = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        const std::filesystem::path folder = dir.Path() / ("case" + std::to_string(number++));
        std::filesystem::create_directory(folder);
        std::filesystem::current_path(folder);
        const char* thing = c.through_link ? "thing" : "Data.dat";
        int made = 0;
        switch (c.kind) {
        case Fifo: made = mkfifo(thing, 0666); break;
        // The null device's numbers: harmless if the node were ever written.
        case Device: made = mknod(thing, S_IFCHR | 0666, makedev(1, 3)); break;
        case Directory: made = mkdir(thing, 0755); break;
        }
        if (made != 0) {
            std::filesystem::current_path(dir.Path());
            if (c.kind == Device) continue;   // no device nodes without the privilege
            FAIL() << "cannot make " << thing;
        }
        if (c.through_link) std::filesystem::create_symlink(folder / "thing", "Data.dat");
        struct stat before;
        ASSERT_EQ(stat(thing, &before), 0);

        {
            HangGuard guard;
            LoadSaveData();
            EXPECT_EQ(SaveData.speed, 4);
            EXPECT_EQ(SaveData.cpu_level, 3);
            EXPECT_EQ(SaveData.shot_counter, 1);
            SaveData.shot_counter = 9;
            StoreSaveData();
        }
        struct stat after, link;
        ASSERT_EQ(stat(thing, &after), 0);
        EXPECT_EQ(after.st_mode & S_IFMT, before.st_mode & S_IFMT);
        EXPECT_EQ(after.st_ino, before.st_ino);
        EXPECT_EQ(after.st_rdev, before.st_rdev);
        ASSERT_EQ(lstat("Data.dat", &link), 0);
        EXPECT_EQ(bool(S_ISLNK(link.st_mode)), c.through_link);
        EXPECT_FALSE(std::filesystem::exists("Data.dat.tmp"));
        EXPECT_FALSE(std::filesystem::exists("thing.tmp"));
        std::filesystem::current_path(dir.Path());
    }
}

// A Data.dat.tmp left behind (by a crash, or planted) is never followed or
// written into: a link there keeps its target untouched, and the record
// still reaches Data.dat, both when the start creates it and at exit.
TEST_F(SaveDataTest, AStaleTemporaryIsNeverFollowed) {
    namespace fs = std::filesystem;
    struct Case { const char* label; const char* save; const char* temp; const char* temp_target; };
    const Case cases[] = {
        {"link to a file", "Data.dat", "Data.dat.tmp", "victim.txt"},
        {"link to nowhere", "Data.dat", "Data.dat.tmp", "absent.txt"},
        {"leftover file", "Data.dat", "Data.dat.tmp", nullptr},
        {"link beside a linked save", "saves/real.dat", "saves/real.dat.tmp", "victim.txt"},
    };
    const std::string victim = "not a save file";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        fs::remove_all("saves");
        fs::remove_all("Data.dat");
        fs::create_directory("saves");
        WriteFile("victim.txt", victim.data(), victim.size());
        if (fs::path(c.save) != "Data.dat") fs::create_symlink(fs::absolute(c.save), "Data.dat");
        const auto plant = [&] {
            fs::remove(c.temp);
            if (c.temp_target) {
                fs::create_symlink(fs::absolute(c.temp_target), c.temp);
            } else {
                WriteFile(c.temp, "stale", 5);
            }
        };
        plant();
        LoadSaveData();   // no save yet: the defaults are written
        std::vector<uint8_t> saved = ReadFile(c.save);
        ASSERT_EQ(saved.size(), 39220u);
        EXPECT_EQ(IntAt(saved, 4), 4);

        plant();
        SaveData.shot_counter = 77;
        StoreSaveData();
        saved = ReadFile(c.save);
        ASSERT_EQ(saved.size(), 39220u);
        EXPECT_EQ(IntAt(saved, 12), 77);
        EXPECT_FALSE(fs::is_symlink(c.save));
        EXPECT_EQ(fs::is_symlink("Data.dat"), fs::path(c.save) != "Data.dat");
        const std::vector<uint8_t> victim_now = ReadFile("victim.txt");
        EXPECT_TRUE(std::equal(victim_now.begin(), victim_now.end(), victim.begin(), victim.end()))
            << "victim.txt now holds " << victim_now.size() << " bytes";
        EXPECT_FALSE(fs::exists("absent.txt"));
        EXPECT_FALSE(fs::exists(fs::symlink_status(c.temp)));
    }
}

// When the folder may not be written but Data.dat may, the record goes over
// the old one in place. A kill midway (here SIGXFSZ from a file-size limit,
// at a chosen byte) leaves a file of full length, new bytes up to the kill
// and old ones after, never a short file that would load as zero
// hi-scores. A longer file is cut to the record's length only after it.
TEST_F(SaveDataTest, WritingInPlaceNeverLeavesAShortFile) {
    namespace fs = std::filesystem;
    struct Case { rlim_t kill_at; size_t old_length; };
    const rlim_t never = RLIM_INFINITY;
    const Case cases[] = {{0, 39220}, {4096, 39220}, {39219, 39220}, {4096, 39320}, {never, 39320}};
    std::vector<uint8_t> old_record = RecordBytes(0, 8, 8, 5);
    old_record.resize(39320, 0xEE);
    SaveRecord fresh{};
    fresh.speed = 9;
    fresh.cpu_level = 9;
    fresh.shot_counter = 6;
    for (auto& row : fresh.hi_score) std::fill(std::begin(row), std::end(row), 0x11223344);
    std::vector<uint8_t> new_record(sizeof fresh);
    std::memcpy(new_record.data(), &fresh, sizeof fresh);

    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "killed at byte " << c.kill_at << " of a " << c.old_length << "-byte file");
        fs::permissions(".", fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                 fs::perms::others_read | fs::perms::others_exec);
        WriteFile("Data.dat", old_record.data(), c.old_length);
        fs::permissions("Data.dat", fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read |
                                        fs::perms::group_write | fs::perms::others_read | fs::perms::others_write);
        // No new entry can be made in the folder: by its mode for an ordinary
        // user, and for the superuser by running the save as nobody.
        fs::permissions(".", fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                        fs::perm_options::remove);
        std::memcpy(&SaveData, &fresh, sizeof fresh);
        pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            prctl(PR_SET_DUMPABLE, 0);   // the kill must leave no core file
            if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0)) _exit(3);
            rlimit limit{c.kill_at, c.kill_at};
            setrlimit(RLIMIT_FSIZE, &limit);
            StoreSaveData();
            _exit(0);
        }
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        fs::permissions(".", fs::perms::owner_write, fs::perm_options::add);
        if (c.kill_at == never) {
            ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
            EXPECT_EQ(ReadFile("Data.dat"), new_record);
            continue;
        }
        ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGXFSZ) << "not killed midway: " << status;
        std::vector<uint8_t> want(old_record.begin(), old_record.begin() + static_cast<long>(c.old_length));
        std::copy(new_record.begin(), new_record.begin() + static_cast<long>(c.kill_at), want.begin());
        EXPECT_EQ(ReadFile("Data.dat"), want);
        EXPECT_FALSE(fs::exists("Data.dat.tmp"));
    }
}

}  // namespace
