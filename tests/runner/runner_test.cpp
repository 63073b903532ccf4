// The headless runner as outside scripts use it: its options and their
// errors, the input script, the trace, frame dumps and the files it leaves.
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace {

namespace fs = std::filesystem;

// Starts the real runner as a child process in a temporary folder and judges it from outside, by
// exit status, printed text and the files left behind. Run fills `output`, and Trace, Lines and
// Field take the trace file apart, so they describe the latest run that wrote one. Files stay in
// the folder between runs of one test: some tests depend on that, as the screenshot numbering
// does, and others remove the save first. A file that cannot be opened reads as empty text.
std::string ReadText(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// A final newline adds no empty line: "a\nb\n" gives two lines and empty text gives none, so the
// size of a trace equals its number of frame bodies.
std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// The value of `key` in a trace line of key=value pairs, or "" when absent.
std::string Field(const std::string& line, const std::string& key) {
    // Words are split at white space and the key must start the word and be followed by '=', so
    // "sub" cannot match a longer key. Values therefore cannot contain spaces.
    std::istringstream words(line);
    for (std::string word; words >> word;)
        if (word.rfind(key + "=", 0) == 0) return word.substr(key.size() + 1);
    return "";
}

// Gives each test its own folder, so that saves and scripts never leak from one test into another.
class RunnerTest : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp replaces the six X's in place, which is why the pattern is a writable string.
        std::string pattern = (fs::temp_directory_path() / "tessel-runner-XXXXXX").string();
        dir_ = mkdtemp(pattern.data());
    }
    void TearDown() override {
        // The overload with an error code does not throw, so a failed clean-up cannot fail the
        // test.
        std::error_code ignored;
        fs::remove_all(dir_, ignored);
    }
    // The temporary stream is closed at the end of the statement, so the text is on disk before
    // the runner starts.
    void Write(const std::string& name, const std::string& text) { std::ofstream(dir_ / name) << text; }
    // Runs the runner in the test's directory; its output lands in `output`.
    int Run(const std::vector<std::string>& args) {
        pid_t child = fork();
        // The child leaves through exec or _exit, never by returning, or a second copy of the test
        // program would go on running. Statuses 99 (set-up failed) and 98 (exec failed) differ
        // from the 0 and 2 that tests expect.
        if (child == 0) {
            if (chdir(dir_.c_str()) != 0) _exit(99);
            FILE* out = std::freopen("runner-output.txt", "w", stdout);
            // Standard error shares the open file of standard output and so its write position;
            // neither overwrites the other's text.
            if (!out || dup2(fileno(stdout), 2) < 0) _exit(99);
            std::vector<char*> argv{const_cast<char*>(TESSEL_HEADLESS)};
            for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
            // execv needs a null pointer to end the list. The strings belong to `args`, which
            // outlives the call.
            argv.push_back(nullptr);
            execv(TESSEL_HEADLESS, argv.data());
            _exit(98);
        }
        int status = 0;
        waitpid(child, &status, 0);
        output = ReadText(dir_ / "runner-output.txt");
        fs::remove(dir_ / "runner-output.txt");
        // A runner ended by a signal gives -1, which no test expects.
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    std::vector<std::string> Trace() { return Lines(ReadText(dir_ / "trace.txt")); }
    std::vector<std::string> Screenshots() {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(dir_ / "ScreenShot")) names.push_back(entry.path().filename());
        // Directory order is unspecified. Sorting as text keeps the numbers in order up to 9;
        // "10_" would come before "2_".
        std::sort(names.begin(), names.end());
        return names;
    }

    fs::path dir_;
    std::string output;
};

TEST_F(RunnerTest, BadOptionsStopWithStatusTwoAndSayWhy) {
    struct Case { std::vector<std::string> args; const char* said; };
    // Several values lie just past a limit: 4294967296 is one more than 32 bits hold, and frame 0
    // comes before the first frame, 1. --dump and --dump-at are refused without each other, and
    // the message must name the absent one.
    const Case cases[] = {
        {{"--bogus"}, "--bogus"},
        {{"--answer", "maybe"}, "maybe"},
        {{"--answer"}, "--answer"},
        {{"--frames", "-1"}, "-1"},
        {{"--frames", "12x"}, "12x"},
        {{"--seed", "4294967296"}, "4294967296"},
        {{"--dump", "out"}, "--dump-at"},
        {{"--dump-at", "1,2"}, "--dump"},
        {{"--dump", "out", "--dump-at", "5-3"}, "5-3"},
        {{"--dump", "out", "--dump-at", "0"}, "'0'"},
        {{"--script", "missing.txt"}, "missing.txt"},
        {{"--trace", "no-such-folder/trace.txt"}, "no-such-folder/trace.txt"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args[0] + (c.args.size() > 1 ? " " + c.args[1] : ""));
        EXPECT_EQ(Run(c.args), 2);
        EXPECT_NE(output.find(c.said), std::string::npos) << output;
        EXPECT_FALSE(fs::exists(dir_ / "Data.dat")) << "the game never started";
    }
}

TEST_F(RunnerTest, BadScriptLinesAreNamedWithTheirLineNumber) {
    struct Case { const char* line; };
    const Case cases[] = {
        {"3 down NOSUCHKEY"}, {"3 press SPACE"}, {"0 down SPACE"}, {"x down SPACE"},
        {"3 down 0x100"}, {"3 down SPACE SPACE"}, {"3 type"}, {"3 type bad\\q"}, {"3"},
        {"3 pad down NOSUCH"}, {"3 pad press a"}, {"3 pad down"}, {"3 pad tap a b"}, {"3 pad axis rightx 0"},
        {"3 pad axis leftx 32768"}, {"3 pad axis lefty -32769"}, {"3 pad axis leftx"}, {"3 pad axis leftx 1x"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        // The bad line is the fourth, after a comment, a blank line and a valid one, so the
        // reported number must count lines that hold no command.
        Write("script.txt", std::string("# input\n\n1 down SPACE\n") + c.line + "\n");
        EXPECT_EQ(Run({"--script", "script.txt", "--frames", "5"}), 2);
        EXPECT_NE(output.find("script.txt:4"), std::string::npos) << output;
        EXPECT_NE(output.find(c.line), std::string::npos) << output;
    }
}

TEST_F(RunnerTest, TraceHasOneLineOfStateFieldsPerFrameBody) {
    ASSERT_EQ(Run({"--frames", "3", "--trace", "trace.txt", "--seed", "7"}), 0);
    std::vector<std::string> trace = Trace();
    ASSERT_EQ(trace.size(), 3u);
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(trace[i]);
        EXPECT_EQ(trace[i].rfind("frame=" + std::to_string(i + 1) + " scene=", 0), 0u);
        for (const char* key : {"sub", "fade", "speed", "cpu"}) EXPECT_NE(Field(trace[i], key), "") << key;
        EXPECT_EQ(Field(trace[i], "flags"), "0000000");
        EXPECT_EQ(Field(trace[i], "speed"), "4");
        EXPECT_EQ(Field(trace[i], "cpu"), "3");
    }
    // The save is written at exit, and its size is the same however few frames ran.
    EXPECT_EQ(fs::file_size(dir_ / "Data.dat"), 39220u);
}

TEST_F(RunnerTest, FramesZeroRunsNoBodyButSaves) {
    ASSERT_EQ(Run({"--frames", "0", "--trace", "trace.txt"}), 0);
    EXPECT_TRUE(Trace().empty());
    EXPECT_EQ(fs::file_size(dir_ / "Data.dat"), 39220u);
}

TEST_F(RunnerTest, CancelEndsAtOnceWithNothingWritten) {
    ASSERT_EQ(Run({"--answer", "cancel", "--frames", "10", "--trace", "trace.txt"}), 0);
    EXPECT_TRUE(Trace().empty());
    // Cancelling still returns 0 but leaves no save, unlike a run of zero frames.
    EXPECT_FALSE(fs::exists(dir_ / "Data.dat"));
}

TEST_F(RunnerTest, EscapeHeldFromTheScriptQuitsOnTheThirtiethFrame) {
    struct Case { const char* script; size_t bodies; };
    // Held from frame 1 to 29 the key falls one frame short, and all 50 bodies run. Pressed on
    // frame 5, its thirtieth held frame is 34, which leaves 33 bodies.
    const Case cases[] = {
        {"1 down ESCAPE\n30 up ESCAPE\n", 50},   // 29 frames: no quit
        {"1 down ESCAPE\n", 29},                 // the thirtieth quits before its body
        {"5 down 0x01\n", 33},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.script);
        // Removes the previous case's save, so that the size check below proves this run wrote its
        // own.
        fs::remove(dir_ / "Data.dat");
        Write("script.txt", c.script);
        ASSERT_EQ(Run({"--script", "script.txt", "--frames", "50", "--trace", "trace.txt"}), 0);
        EXPECT_EQ(Trace().size(), c.bodies);
        EXPECT_EQ(fs::file_size(dir_ / "Data.dat"), 39220u);
    }
}

TEST_F(RunnerTest, F11TapsAreNumberedAcrossRuns) {
    fs::create_directory(dir_ / "ScreenShot");
    // The tap and the long hold give one screenshot each, so the second run's must be number 3.
    Write("script.txt", "2 tap F11\n# held for a while: still one screenshot\n6 down F11\n20 up F11\n");
    ASSERT_EQ(Run({"--script", "script.txt", "--frames", "25"}), 0);
    Write("script.txt", "1 tap f11\n");
    ASSERT_EQ(Run({"--script", "script.txt", "--frames", "3"}), 0);
    std::vector<std::string> shots = Screenshots();
    ASSERT_EQ(shots.size(), 3u);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(shots[i].substr(0, 2), std::to_string(i + 1) + "_");
    std::string save = ReadText(dir_ / "Data.dat");
    ASSERT_EQ(save.size(), 39220u);
    // The save holds one more than the last screenshot's number, which is how the count can go on
    // in the next run.
    EXPECT_EQ(save[12], 4);
}

// The option console opened by F4 on the title: keystrokes typed on the
// frame that opens it reach it; typed a frame later they come too late, the
// prompt waits, and the modal flip limit ends the run as a closed window.
TEST_F(RunnerTest, TypedTextReachesThePromptOpenedOnItsFrame) {
    // A first run without input finds the frame on which the title starts to take keys; the later
    // scripts are timed from it.
    ASSERT_EQ(Run({"--frames", "700", "--trace", "trace.txt"}), 0);
    int title_frame = 0;
    for (const std::string& line : Trace())
        if (Field(line, "scene") == "1" && Field(line, "sub") == "3") {
            title_frame = std::stoi(Field(line, "frame"));
            break;
        }
    // Frames count from 1, so 0 can only mean that none was found.
    if (title_frame == 0) GTEST_SKIP() << "the title does not take keys within 700 frames";
    int at = title_frame + 5;
    std::string f = std::to_string(at);

    // The script receives a backslash and an n, its own escape for a typed newline; the last \n
    // ends the script line.
    Write("script.txt", f + " tap F4\n" + f + " type BATTLE\\n\n");
    ASSERT_EQ(Run({"--frames", std::to_string(at + 3), "--trace", "trace.txt", "--script", "script.txt"}), 0);
    std::vector<std::string> trace = Trace();
    ASSERT_EQ(trace.size(), static_cast<size_t>(at + 3));
    // Frame n is at index n - 1, so this is the frame before the key and the next check is the
    // frame of the key itself.
    EXPECT_EQ(Field(trace[at - 2], "flags"), "0000000");
    EXPECT_EQ(Field(trace[at - 1], "flags"), "1000000");

    Write("script.txt", f + " tap F4\n" + std::to_string(at + 1) + " type BATTLE\\n\n");
    ASSERT_EQ(Run({"--frames", std::to_string(at + 3), "--trace", "trace.txt", "--script", "script.txt"}), 0);
    trace = Trace();
    // The run stops during frame `at`, which still gets its trace line; the three frames after it
    // never run.
    EXPECT_EQ(trace.size(), static_cast<size_t>(at));
    EXPECT_EQ(Field(trace.back(), "flags"), "0000000");
    EXPECT_NE(output.find("modal loop"), std::string::npos) << output;
    EXPECT_EQ(fs::file_size(dir_ / "Data.dat"), 39220u);
}

TEST_F(RunnerTest, DumpWritesTheListedFramesAsPng) {
    // Frame 9 lies beyond the six that run, which is no error and simply yields no file. The
    // nested folder does not exist beforehand, so the runner has to make it.
    ASSERT_EQ(Run({"--frames", "6", "--dump", "frames/new", "--dump-at", "1,3-4,9"}), 0);
    const fs::path frames = dir_ / "frames" / "new";
    for (const char* name : {"frame-000001.png", "frame-000003.png", "frame-000004.png"}) {
        std::string png = ReadText(frames / name);
        // The size check comes first because substr throws on an empty string. A PNG begins with
        // an eight-byte signature whose second to fourth bytes spell its name.
        ASSERT_GT(png.size(), 8u) << name;
        EXPECT_EQ(png.substr(1, 3), "PNG") << name;
    }
    for (const char* name : {"frame-000002.png", "frame-000005.png", "frame-000009.png"})
        EXPECT_FALSE(fs::exists(frames / name)) << name;
}

TEST_F(RunnerTest, FramesPerSecondIsPrintedAtExit) {
    ASSERT_EQ(Run({"--frames", "30", "--frames-per-second"}), 0);
    EXPECT_NE(output.find("frames per second"), std::string::npos) << output;
    // atof reads a number at the very start of the text and gives 0 if there is none, so nothing
    // may be printed ahead of the rate.
    EXPECT_GT(std::atof(output.c_str()), 0.0) << output;
}

}  // namespace
