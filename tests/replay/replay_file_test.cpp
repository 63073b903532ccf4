// Replay files: the recording written through a safe replacement (a kill at
// any byte leaves the old replay or the new one, never a broken one; a write
// that fails leaves the old one), the folder made when missing, and the
// folder's cap, which spares the last and the best replays.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "platform/kit_replay.h"
#include "platform/replay/replay_format.h"
#include "tessel_version.h"
#include "tests/shell/temp_dir.h"

namespace fs = std::filesystem;

namespace {

std::vector<uint8_t> ReadBytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Records a replay of `frames` frames whose keys change every `every` frames
// and whose top score is `mark`, and ends it.
void RecordReplay(int frames, int every, double mark) {
    static KitReplayStart start;
    std::memset(&start, 0, sizeof start);
    std::strcpy(start.game_version, TESSEL_VERSION);
    start.speed = 4;
    start.cpu_level = 3;
    for (int& cell : start.layout) cell = 5;
    KitSeedRandom(1);
    KitSaveRandomState(start.random_state);
    KitReplayBeginRecording(&start);
    for (int frame = 1; frame <= frames; ++frame) {
        KitReplayRecordKeys(static_cast<uint16_t>(frame / every % 2));
        if (frame % KitReplayCheckInterval == 0) {
            const uint32_t parts[KitReplayCheckParts] = {static_cast<uint32_t>(frame), 1, 2, 3, 4, 5};
            KitReplayRecordCheck(parts);
        }
    }
    KitReplayEnd end{};
    end.score[1] = mark;
    end.result = KitReplayNoResult;
    end.ending = KitReplayStopped;
    ASSERT_EQ(KitReplayEndRecording(&end), 0);
}

double TopScoreOf(const fs::path& path) {
    KitReplayEnd end{};
    if (KitReplayReadEnd(path.c_str(), &end) != 0) return -1;
    return end.score[1];
}

TEST(ReplayFile, AKillAtAnyByteLeavesTheOldReplayOrTheNew) {
    TempDirectory folder;
    RecordReplay(600, 7, 1);
    ASSERT_EQ(KitReplaySaveLast("Replay/last.trp"), 0) << "the folder is made when missing";
    const std::vector<uint8_t> old_bytes = ReadBytes("Replay/last.trp");
    ASSERT_EQ(TopScoreOf("Replay/last.trp"), 1);

    RecordReplay(20000, 3, 2);
    const rlim_t never = RLIM_INFINITY;
    for (rlim_t kill_at : {rlim_t{0}, rlim_t{1}, rlim_t{kit::ReplayHeaderSize}, rlim_t{8000}, rlim_t{20000}, never}) {
        SCOPED_TRACE(testing::Message() << "killed at byte " << kill_at);
        pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            prctl(PR_SET_DUMPABLE, 0);   // the kill must leave no core file
            rlimit limit{kill_at, kill_at};
            setrlimit(RLIMIT_FSIZE, &limit);
            _exit(KitReplaySaveLast("Replay/last.trp") == 0 ? 0 : 4);
        }
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        if (kill_at == never) {
            ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
            EXPECT_EQ(TopScoreOf("Replay/last.trp"), 2);
            continue;
        }
        ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGXFSZ) << "not killed midway: " << status;
        EXPECT_EQ(ReadBytes("Replay/last.trp"), old_bytes);
    }
}

TEST(ReplayFile, AWriteThatFailsLeavesTheOldReplayAndNoLeftover) {
    TempDirectory folder;
    RecordReplay(120, 5, 1);
    ASSERT_EQ(KitReplaySaveLast("Replay/last.trp"), 0);
    const std::vector<uint8_t> old_bytes = ReadBytes("Replay/last.trp");
    RecordReplay(9000, 2, 2);
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // A file-size limit whose signal is ignored fails the write as a full
        // disk does.
        signal(SIGXFSZ, SIG_IGN);
        rlimit limit{4096, 4096};
        setrlimit(RLIMIT_FSIZE, &limit);
        _exit(KitReplaySaveLast("Replay/last.trp") == 0 ? 0 : 4);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status)) << status;
    EXPECT_EQ(WEXITSTATUS(status), 4) << "the failed write is reported";
    EXPECT_EQ(ReadBytes("Replay/last.trp"), old_bytes);
    EXPECT_FALSE(fs::exists("Replay/last.trp.tmp"));
}

TEST(ReplayFile, NoFolderNoReplayAndNothingElseTouched) {
    TempDirectory folder;
    const std::string text = "a file where the folder would be";
    std::ofstream("Replay") << text;
    RecordReplay(60, 5, 1);
    EXPECT_EQ(KitReplaySaveLast("Replay/last.trp"), -1);
    EXPECT_EQ(ReadBytes("Replay"), std::vector<uint8_t>(text.begin(), text.end()));
    EXPECT_EQ(KitReplaySaveLast(nullptr), -1);
}

TEST(ReplayFile, TheCapRemovesTheOldestButNeverTheLastOrTheBest) {
    TempDirectory folder;
    fs::create_directory("Replay");
    // Oldest first: the best and the last are the oldest of all.
    const char* names[] = {"best-speed04-cpu03.trp", "last.trp", "a.trp", "b.trp", "c.trp", "d.trp", "e.trp"};
    int age = 100;
    for (const char* name : names) {
        const fs::path path = fs::path("Replay") / name;
        std::ofstream(path) << std::string(1000, 'x');
        const timespec times[2] = {{1000000 - age, 0}, {1000000 - age, 0}};
        ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
        age -= 10;
    }
    const char* const keep[] = {"last.trp", "best-"};
    KitReplayTrimFolder("Replay", 5, 1 << 20, keep, 2);
    EXPECT_TRUE(fs::exists("Replay/best-speed04-cpu03.trp"));
    EXPECT_TRUE(fs::exists("Replay/last.trp"));
    EXPECT_FALSE(fs::exists("Replay/a.trp"));
    EXPECT_FALSE(fs::exists("Replay/b.trp"));
    EXPECT_TRUE(fs::exists("Replay/c.trp"));

    // By size: 4,000 bytes left, at most 2,500 allowed.
    KitReplayTrimFolder("Replay", 100, 2500, keep, 2);
    EXPECT_FALSE(fs::exists("Replay/c.trp"));
    EXPECT_FALSE(fs::exists("Replay/d.trp"));
    EXPECT_FALSE(fs::exists("Replay/e.trp"));
    EXPECT_TRUE(fs::exists("Replay/last.trp"));
    EXPECT_TRUE(fs::exists("Replay/best-speed04-cpu03.trp"));
    KitReplayTrimFolder("no such folder", 0, 0, keep, 2);
}

}  // namespace
