// Whole matches recorded by the runner and played back from their replay:
// the playback's trace is the match's own, the checks hold, a changed key is
// found at its frame, damage is refused, a hi-score leaves its best replay,
// and playback leaves the player's files alone.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <cstdlib>
#include <fstream>
#include <regex>
#include <sstream>

#include "platform/kit_replay.h"
#include "platform/replay/replay_format.h"
#include "tests/e2e_match/match_run.h"

namespace fs = std::filesystem;

namespace {

const int SpaceFrame = TitleWaitingFrame + 4;
// Each mark is counted from the one before it, so moving the title's timing shifts all of them
// together. A run's frame minus HandOver is its frame in the replay.
const int HandOver = SpaceFrame + 61;          // the title's last frame
const int MatchFirst = HandOver + 1;           // the match's first frame, a replay's frame 1
// Frame 63 of the replay, since the replay's frame 1 is HandOver + 1.
const int FirstPlayFrame = HandOver + 63;

// One line of a run's script, the frame number first and then the action.
std::string At(int frame, const std::string& action) { return std::to_string(frame) + " " + action; }

struct Playback {
    // Stays -1 unless the shell exited normally. The tests expect 0 for a playback that holds, 1
    // for one that differs and 2 for a replay that is refused.
    int status = -1;
    std::string output;
};

// The runner's playback of `replay` in `dir`, with extra options.
Playback Play(const fs::path& dir, const fs::path& replay, const std::string& options = "--verify") {
    // The cd comes first, so playback.txt and a relative --trace name land in `dir`. The quotes
    // let paths hold spaces, though not a single quote. Errors go into the same file as the
    // output, since the tests match and count lines of either.
    std::ostringstream command;
    command << "cd '" << dir.string() << "' && '" << TESSEL_HEADLESS << "' --replay '" << replay.string() << "' "
            << options << " > playback.txt 2>&1";
    const int status = std::system(command.str().c_str());
    Playback result;
    result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    std::ifstream in(dir / "playback.txt");
    result.output.assign(std::istreambuf_iterator<char>(in), {});
    // Taken away again so that the folder holds only what the playback itself left there.
    fs::remove(dir / "playback.txt");
    return result;
}

// A file that cannot be opened gives no bytes, the same as an empty one.
std::vector<uint8_t> Bytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Replaces what the file held. The temporary stream closes at the end of the statement, so the
// bytes are in the file before a playback is started on it.
void WriteBytes(const fs::path& path, const std::vector<uint8_t>& bytes) {
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                static_cast<std::streamsize>(bytes.size()));
}

// A normal match: serve, a paddle sweeping to and fro, F3 to end it, the
// result left with Return on `leave`.
std::vector<std::string> MatchScript(int leave) {
    std::vector<std::string> script = {At(SpaceFrame, "tap SPACE"), At(FirstPlayFrame + 7, "tap A")};
    bool right = true;
    // Fifty strokes of 30 frames, the first pressed at 20 and the last at 1490, released at 1520.
    // Each key goes up on the frame the other goes down, with the "up" earlier in the script.
    for (int frame = FirstPlayFrame + 20; frame < FirstPlayFrame + 1500; frame += 30, right = !right) {
        script.push_back(At(frame, std::string("down ") + (right ? "X" : "Z")));
        script.push_back(At(frame + 30, std::string("up ") + (right ? "X" : "Z")));
    }
    script.push_back(At(FirstPlayFrame + 1600, "tap F3"));
    // `leave` has to come after the F3 at 1600; the callers pass FirstPlayFrame + 1800.
    script.push_back(At(leave, "tap RETURN"));
    return script;
}

class ReplayE2E : public ::testing::Test {
protected:
    void SetUp() override {
        if (!MediaPresent()) GTEST_SKIP() << "no generated media";
    }
};

TEST_F(ReplayE2E, ARecordedMatchPlaysBackFrameForFrame) {
    const int leave = FirstPlayFrame + 1800;
    MatchRun run;
    run.Script(MatchScript(leave));
    ASSERT_EQ(run.Run(leave + 200, "", 3), 0) << run.Output();
    // The search starts at the match's first frame, so that the title shown before the match is
    // not taken for the return to it.
    const int back_at_title = run.FirstFrame("scene", "1", MatchFirst);
    ASSERT_GT(back_at_title, leave) << "the match did not end";
    const fs::path last = run.Dir() / "Replay" / "last.trp";
    ASSERT_TRUE(fs::exists(last));

    // The replay holds the match from its first frame to the frame that
    // handed back to the title.
    const int frames = back_at_title - MatchFirst + 1;
    const Playback verified = Play(run.Dir(), last, "--verify --trace replay-trace.txt");
    EXPECT_EQ(verified.status, 0) << verified.output;
    // The count is expected with a comma: 2005 gives "2", then 5 + 1000 = 1005 without its first
    // digit, "005". This needs at least 1000 frames, which holds because `leave` alone is the
    // match's frame 1863.
    const std::string expected = "replay " + last.string() + ": " + std::to_string(frames / 1000) + "," +
                                 std::to_string(frames % 1000 + 1000).substr(1) + " frames, scores ";
    // rfind from position 0 can match only at the very start, so this asks whether the output
    // begins with the text.
    EXPECT_EQ(verified.output.rfind(expected, 0), 0u) << verified.output;
    // One check for every 60 full frames: 2005 frames have 33, and the last 25 frames are under
    // none.
    EXPECT_NE(verified.output.find("all " + std::to_string(frames / 60) + " checks hold\n"), std::string::npos)
        << verified.output;

    // Line for line the match's own trace: every field of every frame.
    std::ifstream replay_trace(run.Dir() / "replay-trace.txt");
    int frame = 0;
    for (std::string line; std::getline(replay_trace, line); ++frame) {
        // Frames count from 1 and run.trace from 0, hence the - 1. A playback longer than the
        // match stops here instead of reading past the trace.
        ASSERT_LT(MatchFirst + frame - 1, static_cast<int>(run.trace.size()));
        const TraceFrame& own = run.At(MatchFirst + frame);
        std::istringstream words(line);
        TraceFrame replayed;
        for (std::string word; words >> word;)
            replayed.fields[word.substr(0, word.find('='))] = word.substr(word.find('=') + 1);
        ASSERT_EQ(replayed.Line(), own.Line()) << "frame " << frame + 1 << " of the match";
    }
    // Catches a trace that is missing or ends early, for which the loop would simply compare fewer
    // lines.
    EXPECT_EQ(frame, frames);
}

TEST_F(ReplayE2E, AHiScoreLeavesItsBestReplayAndOnlyABetterOneReplacesIt) {
    const int leave = FirstPlayFrame + 1800;
    MatchRun run;
    run.Script(MatchScript(leave));
    ASSERT_EQ(run.Run(leave + 200, "", 6), 0) << run.Output();   // the player scores 28
    bool whole = false;
    SaveRecord save = ReadSave(run.Dir() / "Data.dat", &whole);
    ASSERT_TRUE(whole);
    // Speed 4 and opponent 3, as in the best replay's file name; the table counts from 0.
    const int hi_score = save.hi_score[4 - 1][3 - 1];
    ASSERT_GT(hi_score, 0) << "the scripted match scored nothing";
    const fs::path best = run.Dir() / "Replay" / "best-speed04-cpu03.trp";
    KitReplayEnd end{};
    ASSERT_EQ(KitReplayReadEnd(best.c_str(), &end), 0);
    EXPECT_EQ(end.score[0], hi_score);
    EXPECT_EQ(end.result, end.score[0] > end.score[1] ? KitReplayWon : end.score[0] < end.score[1] ? KitReplayLost
                                                                                                   : KitReplayDrawn);
    EXPECT_EQ(end.ending, KitReplayLeft);
    EXPECT_EQ(Play(run.Dir(), best).status, 0);

    // A second match, cleared before it scores, is the last but not the best.
    const std::vector<uint8_t> best_bytes = Bytes(best);
    // Same folder as the first match, so its save and best replay are there to be overwritten. F3
    // comes on the third frame of play and nothing is served.
    run.Script({At(SpaceFrame, "tap SPACE"), At(FirstPlayFrame + 3, "tap F3"), At(FirstPlayFrame + 200, "tap RETURN")});
    ASSERT_EQ(run.Run(FirstPlayFrame + 400, "", 4), 0) << run.Output();
    EXPECT_EQ(Bytes(best), best_bytes);
    ASSERT_EQ(KitReplayReadEnd((run.Dir() / "Replay" / "last.trp").c_str(), &end), 0);
    EXPECT_EQ(end.score[0], 0);
    save = ReadSave(run.Dir() / "Data.dat", &whole);
    EXPECT_EQ(save.hi_score[4 - 1][3 - 1], hi_score);
}

TEST_F(ReplayE2E, AChangedKeyIsFoundAtTheFirstCheckAfterIt) {
    MatchRun run;
    run.Script({At(SpaceFrame, "tap SPACE"), At(FirstPlayFrame + 7, "tap A"), At(FirstPlayFrame + 300, "down X"),
                At(FirstPlayFrame + 340, "up X")});
    ASSERT_EQ(run.Run(FirstPlayFrame + 600, "", 5), 0) << run.Output();
    const fs::path last = run.Dir() / "Replay" / "last.trp";
    std::vector<uint8_t> bytes = Bytes(last);

    // Walk the runs to the one that holds X:
    // F3 (bit 10) set in its keys' high byte clears the field on that frame.
    kit::Replay replay;
    std::string why;
    ASSERT_EQ(kit::DecodeReplay(bytes, nullptr, replay, why), kit::ReplayVerdict::Good) << why;
    // `at` follows the raw bytes while run_index follows the decoded runs; both must step together
    // for the byte changed below to belong to the run found.
    size_t at = kit::ReplayHeaderSize + 8;
    int first_frame = 1;
    size_t run_index = 0;
    for (; run_index < replay.runs.size(); ++run_index) {
        // The shift binds tighter than the &, so this tests bit 3, the key X.
        if (replay.runs[run_index].keys & 1u << 3) break;
        while (bytes[at] & 0x80) ++at;
        // A run is a count, whose bytes have the top bit set except the last, then two bytes of
        // keys, low byte first. `at` is on the count's last byte here, so 3 steps over it and the
        // keys.
        at += 3;
        first_frame += static_cast<int>(replay.runs[run_index].frames);
    }
    ASSERT_LT(run_index, replay.runs.size()) << "no run holds X";
    while (bytes[at] & 0x80) ++at;
    // Bit 2 of the high byte is bit 10 of the keys. The run's length is untouched, so later input
    // stays on its frames, and the file must still play and differ, not be refused.
    bytes[at + 2] ^= 0x04;   // one byte of input changed
    const fs::path changed = run.Dir() / "changed.trp";
    WriteBytes(changed, bytes);

    const Playback played = Play(run.Dir(), changed);
    EXPECT_EQ(played.status, 1) << played.output;
    // Rounded up to a multiple of 60: a change on frame 363 shows at (363 + 59) / 60 * 60 = 420,
    // check 7, while one on frame 360 shows at 360 itself.
    const int check_frame = (first_frame + 59) / 60 * 60;
    EXPECT_EQ(played.output.rfind("replay " + changed.string() + ": differs at frame " + std::to_string(check_frame) +
                                      " (check " + std::to_string(check_frame / 60) + " of ",
                                  0),
              0u)
        << played.output << "changed from frame " << first_frame;
    EXPECT_NE(played.output.find("blocks"), std::string::npos) << played.output;
    EXPECT_EQ(std::count(played.output.begin(), played.output.end(), '\n'), 1);
}

TEST_F(ReplayE2E, DamagedCutAndForeignReplaysAreRefusedWithOneLine) {
    MatchRun run;
    run.Script({At(SpaceFrame, "tap SPACE"), At(FirstPlayFrame + 7, "tap A")});
    ASSERT_EQ(run.Run(FirstPlayFrame + 200, "", 6), 0) << run.Output();
    const std::vector<uint8_t> good = Bytes(run.Dir() / "Replay" / "last.trp");
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
        const char* says;
    };
    std::vector<uint8_t> cut(good.begin(), good.begin() + static_cast<long>(good.size() / 2));
    std::vector<uint8_t> flipped = good;
    flipped[30] ^= 0x01;   // a mode flag, under the header's checksum
    std::vector<uint8_t> newer = good;
    // The version must be reported as such, not as damage, although a header byte differs from the
    // good file's here too.
    newer[8] = 2;
    const Case cases[] = {
        {"cut in half", cut, "damaged: "},
        {"a header byte changed", flipped, "damaged: the header's checksum does not match"},
        {"a newer format", newer, "replay format version 2, this game reads version 1"},
        {"empty", {}, "not a Tessel replay"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const fs::path path = run.Dir() / "bad.trp";
        WriteBytes(path, c.bytes);
        const Playback played = Play(run.Dir(), path);
        EXPECT_EQ(played.status, 2);
        // `says` is only the start of the message, so the cut file may be refused for whatever
        // damage is met first.
        EXPECT_EQ(played.output.rfind("replay " + path.string() + ": " + c.says, 0), 0u) << played.output;
        EXPECT_EQ(std::count(played.output.begin(), played.output.end(), '\n'), 1) << played.output;
    }
    const Playback missing = Play(run.Dir(), run.Dir() / "no-such.trp");
    EXPECT_EQ(missing.status, 2);
    EXPECT_NE(missing.output.find("cannot read it"), std::string::npos) << missing.output;
}

TEST_F(ReplayE2E, PlaybackLeavesThePlayersFilesAlone) {
    MatchRun run;
    run.Script({At(SpaceFrame, "tap SPACE"), At(FirstPlayFrame + 7, "tap A"), At(FirstPlayFrame + 100, "tap F3"),
                At(FirstPlayFrame + 300, "tap RETURN")});
    ASSERT_EQ(run.Run(FirstPlayFrame + 500, "", 7), 0) << run.Output();
    const fs::path last = run.Dir() / "Replay" / "last.trp";
    const std::vector<uint8_t> save = Bytes(run.Dir() / "Data.dat");
    const std::vector<uint8_t> replay = Bytes(last);
    // The time of writing is compared as well as the bytes, since a save rewritten with the same
    // contents would pass the comparison of bytes.
    struct stat before {};
    ASSERT_EQ(stat((run.Dir() / "Data.dat").c_str(), &before), 0);

    EXPECT_EQ(Play(run.Dir(), last).status, 0);
    EXPECT_EQ(Bytes(run.Dir() / "Data.dat"), save);
    struct stat after {};
    ASSERT_EQ(stat((run.Dir() / "Data.dat").c_str(), &after), 0);
    EXPECT_EQ(after.st_mtim.tv_sec, before.st_mtim.tv_sec);
    EXPECT_EQ(after.st_mtim.tv_nsec, before.st_mtim.tv_nsec);
    EXPECT_EQ(Bytes(last), replay) << "playback records nothing";

    // In a folder of its own: no save file, layout file or replay made.
    MatchRun empty;
    // The replay is read from the first run's folder, so whatever appears in this one was made by
    // the playback.
    EXPECT_EQ(Play(empty.Dir(), last).status, 0);
    EXPECT_FALSE(fs::exists(empty.Dir() / "Data.dat"));
    EXPECT_FALSE(fs::exists(empty.Dir() / "block.txt"));
    EXPECT_FALSE(fs::exists(empty.Dir() / "Replay"));
}

}  // namespace
