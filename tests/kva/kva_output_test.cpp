// Where pack and extract write: each file is new, made beside its final name
// and renamed into place, so nothing standing at or beside that name (a
// planted link, a hard link to a file elsewhere) is written through, and a
// run ended by a signal leaves neither a half-written file nor its temporary.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/kva/kva_run.h"
#include "tests/kva/temp_folder.h"

namespace {

namespace fs = std::filesystem;

std::string Contents(const std::string& path) {
    const std::vector<uint8_t> bytes = ReadFile(path);
    return {bytes.begin(), bytes.end()};
}

void WriteText(const std::string& path, const std::string& text) { WriteFile(path, {text.begin(), text.end()}); }

// Names in `folder` that kva gives its unfinished files.
std::vector<std::string> Unfinished(const std::string& folder) {
    std::vector<std::string> names;
    std::error_code ignored;
    for (const auto& entry : fs::directory_iterator(folder, ignored)) {
        const std::string name = entry.path().filename();
        if (name.ends_with(".partial")) names.push_back(name);
    }
    return names;
}

TEST(KvaPack, WritesNothingThroughALinkAtOrBesideTheArchive) {
    for (const std::string link : {"out.K-VA.partial", "out.K-VA"}) {
        TempFolder temp;
        fs::create_directories(temp / "in");
        WriteText(temp / "in/a.txt", "archived");
        WriteText(temp / "victim", "victim");
        fs::create_symlink("victim", temp / link);
        const Result packed = Kva("pack in out.K-VA", temp.path());
        ASSERT_EQ(packed.status, 0) << link << ": " << packed.err;
        EXPECT_EQ(Contents(temp / "victim"), "victim") << link;
        EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(temp / "out.K-VA"))) << link;
        EXPECT_EQ(Kva("cat out.K-VA a.txt", temp.path()).out, "archived") << link;
        if (link != "out.K-VA") {
            EXPECT_TRUE(fs::is_symlink(temp / link)) << "a link not kva's own was removed";
        }
    }
}

TEST(KvaExtract, ReplacesFilesInsteadOfWritingThroughThem) {
    using MakeLink = void (*)(const fs::path& target, const fs::path& link);
    const struct {
        const char* what;
        MakeLink make;
    } cases[] = {
        {"a hard link", [](const fs::path& target, const fs::path& link) { fs::create_hard_link(target, link); }},
        {"a symbolic link", [](const fs::path& target, const fs::path& link) { fs::create_symlink(target, link); }},
    };
    for (const auto& c : cases) {
        TempFolder temp;
        fs::create_directories(temp / "in");
        WriteText(temp / "in/a.txt", "from the archive");
        ASSERT_EQ(Kva("pack in a.K-VA", temp.path()).status, 0);
        fs::create_directories(temp / "outside");
        fs::create_directories(temp / "dest");
        WriteText(temp / "outside/a.txt", "outside");
        c.make(temp / "outside/a.txt", temp / "dest/a.txt");

        const Result extracted = Kva("extract a.K-VA dest", temp.path());
        ASSERT_EQ(extracted.status, 0) << c.what << ": " << extracted.err;
        EXPECT_EQ(Contents(temp / "outside/a.txt"), "outside") << c.what;
        EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(temp / "dest/a.txt"))) << c.what;
        EXPECT_EQ(fs::hard_link_count(temp / "dest/a.txt"), 1u) << c.what;
        EXPECT_EQ(Contents(temp / "dest/a.txt"), "from the archive") << c.what;
        EXPECT_TRUE(Unfinished(temp / "dest").empty()) << c.what;
    }
}

// Starts `kva ARGS` in `folder` and sends it `signal` as soon as an
// unfinished file shows up in `watched`; gives its wait status.
int InterruptWhileWriting(const std::vector<std::string>& args, const std::string& folder,
                          const std::string& watched, int signal) {
    const pid_t child = fork();
    if (child == 0) {
        // What a shell gives a program it starts in the foreground.
        sigset_t none;
        sigemptyset(&none);
        sigprocmask(SIG_SETMASK, &none, nullptr);
        for (int s : {SIGINT, SIGTERM, SIGHUP}) ::signal(s, SIG_DFL);
        if (chdir(folder.c_str()) != 0) _exit(126);
        std::vector<char*> argv{const_cast<char*>(KVA_BINARY)};
        for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
        argv.push_back(nullptr);
        execv(KVA_BINARY, argv.data());
        _exit(127);
    }
    int status = 0;
    bool sent = false;
    for (int polls = 0; polls < 30000 && !sent; ++polls) {  // about a minute
        if (waitpid(child, &status, WNOHANG) == child) return status;  // ended before it was caught
        if (!Unfinished(watched).empty()) {
            kill(child, signal);
            sent = true;
        } else {
            usleep(2000);
        }
    }
    if (!sent) kill(child, SIGKILL);
    waitpid(child, &status, 0);
    return status;
}

TEST(KvaOutput, ASignalLeavesNothingHalfWritten) {
    TempFolder temp;
    fs::create_directories(temp / "in");
    // Zeros, sparse on disk: quick to make, and long enough to compress that
    // the signal comes while the file is being written.
    const auto make_big = [&](const std::string& path, uintmax_t size) {
        WriteText(path, "");
        fs::resize_file(path, size);
    };
    make_big(temp / "in/big.bin", uintmax_t{64} << 20);
    ASSERT_EQ(Kva("pack in small.K-VA --level 1", temp.path()).status, 0);

    // Pack over an archive already there, and extract over a file already there.
    WriteText(temp / "out.K-VA", "the archive before");
    fs::create_directories(temp / "dest");
    WriteText(temp / "dest/big.bin", "the file before");
    make_big(temp / "in/bigger.bin", uintmax_t{1} << 30);
    struct Case {
        std::vector<std::string> args;
        std::string watched;
        std::string output;
        std::string before;
        int signal;
    } cases[] = {
        {{"pack", "in", "out.K-VA", "--level", "9", "--threads", "1"}, temp.path(), temp / "out.K-VA",
         "the archive before", SIGINT},
        {{"pack", "in", "new.K-VA", "--level", "9", "--threads", "1"}, temp.path(), temp / "new.K-VA", "", SIGTERM},
        {{"extract", "small.K-VA", "dest"}, temp / "dest", temp / "dest/big.bin", "the file before", SIGTERM},
        {{"extract", "small.K-VA", "dest"}, temp / "dest", temp / "dest/big.bin", "the file before", SIGINT},
    };
    for (const Case& c : cases) {
        const int status = InterruptWhileWriting(c.args, temp.path(), c.watched, c.signal);
        ASSERT_TRUE(WIFSIGNALED(status)) << c.args[0] << ": not ended by the signal, status " << status;
        EXPECT_EQ(WTERMSIG(status), c.signal) << c.args[0];
        EXPECT_EQ(Unfinished(c.watched), std::vector<std::string>{}) << c.args[0];
        if (c.before.empty()) {
            EXPECT_FALSE(fs::exists(c.output)) << c.args[0];
        } else {
            EXPECT_EQ(Contents(c.output), c.before) << c.args[0];
        }
    }
}

}  // namespace
