// The reading side of the `kva` command: output formats and exit statuses.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

#include "archive/archive_key.h"
#include "tests/archive/test_archive_writer.h"

namespace {

using namespace testarchive;

struct Result {
    int status;
    std::string out;
    std::string err;
};

std::string Slurp(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Runs kva with `args` (already quoted for the shell) in the current directory.
Result Kva(const std::string& args) {
    // The output files land in the current directory, so a test creates its TempDir before calling
    // this. TZ=UTC keeps the printed times independent of the machine's time zone.
    const std::string command =
        std::string("TZ=UTC ") + KVA_PATH + " " + args + " >kva.out 2>kva.err";
    const int raw = std::system(command.c_str());
    // A run ended by a signal has no exit status. It becomes -1, which no test expects, so a crash
    // cannot pass for an ordinary failure.
    return {WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, Slurp("kva.out"), Slurp("kva.err")};
}

std::string Hex(const ArchiveKey& key) {
    std::string s;
    // Two hex digits and the terminator that snprintf writes.
    char digits[3];
    for (uint8_t b : key) {
        snprintf(digits, sizeof digits, "%02x", b);
        s += digits;
    }
    return s + "\n";
}

// The unit is 100 nanoseconds counted from 1601, so one second is 10000000.
constexpr uint64_t NewYear2024 = 133485408000000000ull;  // 2024-01-01 00:00:00 UTC

Node Tree() {
    Node logo = File("Logo.png", "LOGO", true);
    logo.written = NewYear2024;
    Node image = Dir("Image", {logo});
    // 61 seconds later than the files, which lists as 00:01:01 and shows that a directory prints
    // its own time.
    image.written = NewYear2024 + 10000000ull * 61;
    Node top = File("top.txt", "TOP");
    top.written = NewYear2024;
    return Dir("", {image, top});
}

TEST(KvaCommand, KeyPrintsTwentyFourHexDigits) {
    TempDir dir;
    // With no option, the command uses the key string compiled into the build.
    EXPECT_EQ(Kva("key").out, Hex(DeriveKey(TESSEL_ARCHIVE_KEY_STRING)));
    EXPECT_EQ(Kva("key --no-key").out, Hex(DeriveKey(nullptr)));
    EXPECT_EQ(Kva("key --key-string abc").out, Hex(DeriveKey("abc")));
    // The literal pins the fallback byte itself, which a comparison with FallbackKey() would not.
    EXPECT_EQ(Kva("key --fallback").out, "9e9e9e9e9e9e9e9e9e9e9e9e\n");
}

TEST(KvaCommand, BadArgumentsExitTwoAndHelpExplains) {
    TempDir dir;
    // The cases cover a missing or unknown subcommand, unknown options, options that exclude each
    // other, an option without its value, and too few or too many operands.
    const char* bad[] = {"", "frobnicate", "key --bogus", "key --fallback --no-key", "key --key-string",
                         "cat", "cat a b c", "list", "list a b c", "expand", "expand a b", "cat --what x"};
    for (const char* args : bad) {
        const Result r = Kva(args);
        EXPECT_EQ(r.status, 2) << args;
        EXPECT_FALSE(r.err.empty()) << args;
        // Complaints go to the error stream alone, so a script that pipes the output never takes
        // them for data. Requested help goes to standard output with status 0.
        EXPECT_TRUE(r.out.empty()) << args;
    }
    for (const char* args : {"--help", "cat --help", "list --help", "key --help", "expand --help"}) {
        const Result r = Kva(args);
        EXPECT_EQ(r.status, 0) << args;
        EXPECT_NE(r.out.find("usage: kva"), std::string::npos) << args;
    }
}

TEST(KvaCommand, CatReadsAsTheGameDoes) {
    TempDir dir;
    Options options;
    // Built with the compiled-in key, so a plain cat can open the archive without options.
    options.key_string = TESSEL_ARCHIVE_KEY_STRING;
    WriteFile(dir.path() / "media.K-VA", Build(Tree(), options));
    WriteFile(dir.path() / "media" / "image" / "extra.png", std::string("LOOSE"));
    // No archive is named other.K-VA, so this path falls through to the loose file.
    WriteFile(dir.path() / "other" / "x.txt", std::string("OTHER"));
    EXPECT_EQ(Kva("'media\\image\\logo.png'").status, 2);  // no subcommand of that name
    Result r = Kva("cat 'media\\image\\logo.png'");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "LOGO");
    EXPECT_EQ(Kva("cat media/IMAGE/LOGO.PNG").out, "LOGO");
    EXPECT_EQ(Kva("cat 'other\\x.txt'").out, "OTHER");
    r = Kva("cat 'media\\image\\extra.png'");  // the archive stands for media: no loose file
    // Status 1 reports that the work failed, while status 2 is kept for a wrong command line.
    EXPECT_EQ(r.status, 1);
    EXPECT_TRUE(r.out.empty());
    EXPECT_NE(r.err.find("media\\image\\extra.png"), std::string::npos);
    EXPECT_EQ(Kva("cat 'media\\image\\logo.png' --no-key").status, 1);  // another key: no archive, no loose file
}

TEST(KvaCommand, ListPrintsTabSeparatedItems) {
    TempDir dir;
    WriteFile(dir.path() / "a.K-VA", Build(Tree(), Options{}));
    Result r = Kva("list a.K-VA --no-key");
    EXPECT_EQ(r.status, 0);
    // The columns are kind, size, time and path. Without a pattern the listing descends, printing
    // a directory before its contents and using forward slashes.
    EXPECT_EQ(r.out,
              "d\t0\t2024-01-01 00:01:01\tImage\n"
              "f\t4\t2024-01-01 00:00:00\tImage/Logo.png\n"
              "f\t3\t2024-01-01 00:00:00\ttop.txt\n");
    // With a pattern, one directory is listed and the names come without their path. Matching
    // ignores letter case, so *.PNG finds Logo.png.
    EXPECT_EQ(Kva("list a.K-VA 'image\\*.PNG' --no-key").out, "f\t4\t2024-01-01 00:00:00\tLogo.png\n");
    EXPECT_EQ(Kva("list a.K-VA '*' --no-key").out,  // no "." for the root
              "d\t0\t2024-01-01 00:01:01\tImage\n"
              "f\t3\t2024-01-01 00:00:00\ttop.txt\n");
    r = Kva("list a.K-VA");  // the build's key does not open it
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("a.K-VA"), std::string::npos);
    EXPECT_EQ(Kva("list missing.K-VA").status, 1);
}

TEST(KvaCommand, ExpandWritesTheBlockOrNothing) {
    TempDir dir;
    // From byte 11 on, the text repeats itself, so the block holds a back reference as well as
    // literals.
    const std::string text = "expand me, expand me, expand me, expand me";
    std::vector<uint8_t> block = Compress(text);
    WriteFile(dir.path() / "good.blk", block);
    Result r = Kva("expand good.blk");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, text);
    // The block's head still records the full size, which is now one more than the file holds. The
    // output must stay empty, with no partly expanded text before the error.
    block.resize(block.size() - 1);
    WriteFile(dir.path() / "bad.blk", block);
    r = Kva("expand bad.blk");
    EXPECT_EQ(r.status, 1);
    EXPECT_TRUE(r.out.empty());
    EXPECT_NE(r.err.find("bad.blk"), std::string::npos);
    EXPECT_EQ(Kva("expand missing.blk").status, 1);
}

}  // namespace
