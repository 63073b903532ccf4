// The progress line: drawn only on a terminal (a pseudo-terminal here), only
// once the work has taken the delay, and ended with a line break.
#include "tools/kva/progress.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <pty.h>
#include <unistd.h>

#include <string>

namespace {

// A pseudo-terminal pair; what is written to `terminal` is read at `reader`.
struct PseudoTerminal {
    // The descriptors start at -1, so after a failed openpty the test records a failure and the
    // later calls act on an invalid descriptor, not a stranger's.
    PseudoTerminal() {
        EXPECT_EQ(openpty(&reader, &terminal, nullptr, nullptr, nullptr), 0);
        // Without O_NONBLOCK the last read in Drain would wait for more output and hang the test;
        // with it, read returns -1 once nothing is left.
        fcntl(reader, F_SETFL, O_NONBLOCK);
    }
    ~PseudoTerminal() {
        close(reader);
        close(terminal);
    }
    // Takes everything written so far out of the terminal, so each call returns only the text
    // since the previous call.
    std::string Drain() const {
        std::string text;
        char buffer[4096];
        ssize_t got;
        while ((got = read(reader, buffer, sizeof buffer)) > 0) text.append(buffer, static_cast<size_t>(got));
        return text;
    }
    int reader = -1, terminal = -1;
};

TEST(Progress, DrawnOnATerminalOnceTheWorkTakesTheDelay) {
    PseudoTerminal pty;
    double now = 100;
    {
        // The clock is the lambda, so time passes only when the test adds to `now`.
        Progress progress(pty.terminal, "kva pack", 4000000, 1.0, [&] { return now; });
        now += 0.5;
        progress.Update(1000000);
        EXPECT_EQ(pty.Drain(), "") << "before the delay";
        // Two seconds have passed since the start: 3,000,000 bytes in 2 s gives 1.5 MB/s, and 3 of
        // 4 million gives 75%.
        now += 1.5;
        progress.Update(3000000);
        const std::string line = pty.Drain();
        EXPECT_NE(line.find("kva pack: 3.0 MB of 4.0 MB (75%), 1.5 MB/s"), std::string::npos) << line;
        EXPECT_EQ(line.find('\n'), std::string::npos) << "one line, redrawn in place";
        now += 0.01;
        progress.Update(3500000);
        EXPECT_EQ(pty.Drain(), "") << "redrawn at most a few times a second";
        now += 1;
        progress.Update(4000000);
    }
    // The inner block has closed, so this also holds whatever the destructor wrote, including the
    // final line break.
    const std::string last = pty.Drain();
    EXPECT_NE(last.find("4.0 MB of 4.0 MB (100%)"), std::string::npos) << last;
    EXPECT_EQ(last.back(), '\n');
}

TEST(Progress, NothingWhenQuickOrNotOnATerminal) {
    int pipe_ends[2];
    ASSERT_EQ(pipe(pipe_ends), 0);
    fcntl(pipe_ends[0], F_SETFL, O_NONBLOCK);
    PseudoTerminal pty;
    double now = 0;
    {
        // With a delay of 0.0, only the pipe not being a terminal can keep this one silent.
        Progress on_pipe(pipe_ends[1], "kva verify", 100, 0.0, [&] { return now; });
        Progress quick(pty.terminal, "kva verify", 100, 1.0, [&] { return now; });
        now += 0.9;
        on_pipe.Update(100);
        quick.Update(100);
    }
    char byte;
    // An empty non-blocking pipe gives -1 only while its write end is open; closing that first
    // would give 0.
    EXPECT_EQ(read(pipe_ends[0], &byte, 1), -1);
    EXPECT_EQ(pty.Drain(), "");
    close(pipe_ends[0]);
    close(pipe_ends[1]);
}

TEST(Progress, ByteCounts) {
    struct Case {
        uint64_t bytes;
        const char* text;
    } cases[] = {{0, "0 B"}, {999, "999 B"}, {1000, "1.0 kB"}, {205000000, "205.0 MB"}, {3210000000, "3.2 GB"}};
    for (const Case& c : cases) EXPECT_EQ(ByteCount(c.bytes), c.text);
}

}  // namespace
