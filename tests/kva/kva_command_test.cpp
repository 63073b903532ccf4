// The pack, extract, verify and compress commands run as a user runs them.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <pty.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <map>
#include <random>

#include "archive/archive.h"
#include "archive/expand_block.h"
#include "tests/kva/kva_run.h"
#include "tests/kva/temp_folder.h"
#include "tools/kva/writer/archive_writer.h"

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;

void SetWriteTime(const std::string& path, time_t seconds, long nanoseconds) {
    const timespec times[2] = {{seconds, nanoseconds}, {seconds, nanoseconds}};
    ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW), 0) << path;
}

Bytes Text(size_t size, int seed) {
    std::mt19937 rng(seed);
    const char* words[] = {"block ", "paddle ", "ball ", "score\n", "combo "};
    Bytes b;
    while (b.size() < size) {
        const char* w = words[rng() % 5];
        b.insert(b.end(), w, w + strlen(w));
    }
    b.resize(size);
    return b;
}

Bytes Noise(size_t size) {
    std::mt19937 rng(9);
    Bytes b(size);
    for (auto& x : b) x = static_cast<uint8_t>(rng());
    return b;
}

// A tree on disk: nested folders, an empty file and folder, compressible and
// incompressible files, times with sub-second parts.
void MakeTree(const std::string& root) {
    fs::create_directories(root + "/image/sub");
    fs::create_directories(root + "/empty");
    fs::create_directories(root + "/bgm");
    WriteFile(root + "/readme.txt", Text(20000, 1));
    WriteFile(root + "/image/logo.png", Noise(3000));
    WriteFile(root + "/image/sub/Mixed Case.TXT", Text(500, 2));
    WriteFile(root + "/bgm/zero.ogg", {});
    WriteFile(root + "/bgm/loop.ogg", Text(70000, 3));
    time_t t = 1700000000;
    for (const char* path : {"/readme.txt", "/image/logo.png", "/image/sub/Mixed Case.TXT", "/bgm/zero.ogg",
                             "/bgm/loop.ogg", "/image/sub", "/image", "/empty", "/bgm"})
        SetWriteTime(root + path, t += 3600, 123456789);
}

struct Node {
    bool is_directory;
    Bytes contents;
    int64_t written_100ns;
    bool operator==(const Node&) const = default;
};

// Every entry under `root` with its kind, bytes and write time at the
// 100-nanosecond grain an archive keeps.
std::map<std::string, Node> Snapshot(const std::string& root) {
    std::map<std::string, Node> nodes;
    for (const auto& entry : fs::recursive_directory_iterator(root)) {
        struct stat info;
        EXPECT_EQ(stat(entry.path().c_str(), &info), 0);
        Node node{entry.is_directory(), {}, info.st_mtim.tv_sec * 10000000ll + info.st_mtim.tv_nsec / 100};
        if (!node.is_directory) node.contents = ReadFile(entry.path());
        nodes[fs::relative(entry.path(), root).string()] = node;
    }
    return nodes;
}

std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    size_t start = 0;
    for (size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1)
        lines.push_back(text.substr(start, end - start));
    if (start < text.size()) lines.push_back(text.substr(start));
    return lines;
}

TEST(KvaPackExtract, ExtractGivesBackTheSameTreeBytesAndTimes) {
    TempFolder temp;
    MakeTree(temp / "src");
    for (const char* options : {"", "--store", "--version 1", "--level 1", "--no-key --version 3"}) {
        const std::string archive = temp / "a.K-VA", out = temp / "out";
        fs::remove_all(out);
        ASSERT_EQ(Kva("pack " + Quote(temp / "src") + " " + Quote(archive) + " " + options).status, 0) << options;
        const std::string key = strstr(options, "--no-key") ? " --no-key" : "";
        const Result extracted = Kva("extract " + Quote(archive) + " " + Quote(out) + key);
        ASSERT_EQ(extracted.status, 0) << options << ": " << extracted.err;
        EXPECT_TRUE(Snapshot(temp / "src") == Snapshot(out)) << options;
    }
}

// Whatever the number of threads, and whether a file is compressed in one
// piece or several at once. A copy of a file (here one whose block is longer
// than what is compared at a time) is found in the archive file written so
// far and shares its bytes.
TEST(KvaPackExtract, SameTreeGivesTheSameBytes) {
    TempFolder temp;
    MakeTree(temp / "src");
    Bytes large = Text(1300000, 5);
    const Bytes noise = Noise(300000);
    std::copy(noise.begin(), noise.end(), large.begin() + 800000);
    WriteFile(temp / "src/image/large.bin", large);
    // The level changes nothing in how the work is shared; a quick one keeps
    // the test short.
    ASSERT_EQ(Kva("pack " + Quote(temp / "src") + " " + Quote(temp / "single") + " --level 5").status, 0);
    WriteFile(temp / "src/bgm/large copy.bin", large);
    ASSERT_EQ(Kva("pack " + Quote(temp / "src") + " " + Quote(temp / "first") + " --level 5 --threads 1").status, 0);
    const Bytes first = ReadFile(temp / "first");
    EXPECT_LT(first.size(), fs::file_size(temp / "single") + 200);
    for (const char* options : {"--threads 2", "--threads 5", ""}) {
        ASSERT_EQ(Kva("pack " + Quote(temp / "src") + " " + Quote(temp / "again") + " --level 5 " + options).status, 0);
        EXPECT_TRUE(ReadFile(temp / "again") == first) << options;
    }
    ASSERT_EQ(Kva("extract " + Quote(temp / "first") + " " + Quote(temp / "out")).status, 0);
    EXPECT_TRUE(Snapshot(temp / "src") == Snapshot(temp / "out"));
}

// The archive's place is tried before the folder is even read: a place that
// cannot be written is one line naming the path as given, and nothing is left.
TEST(KvaPack, OutputPathIsCheckedFirst) {
    TempFolder temp;
    WriteFile(temp / "file", {1});
    fs::create_directories(temp / "folder");
    for (const std::string& archive : {temp / "missing/a.K-VA", temp / "file/a.K-VA", temp / "folder"}) {
        const Result packed = Kva("pack " + Quote(temp / "no such folder") + " " + Quote(archive));
        EXPECT_EQ(packed.status, 1) << archive;
        EXPECT_EQ(packed.err.find("kva pack: cannot write \"" + archive + "\": "), 0u) << packed.err;
        EXPECT_EQ(std::count(packed.err.begin(), packed.err.end(), '\n'), 1) << packed.err;
        EXPECT_FALSE(fs::exists(archive + ".partial")) << archive;
    }
}

// An archive written inside the folder it stands for holds neither itself
// nor the archive it replaces.
TEST(KvaPack, LeavesTheArchiveItselfOut) {
    TempFolder temp;
    MakeTree(temp / "src");
    const auto before = Snapshot(temp / "src");
    for (int round = 0; round < 2; ++round) {
        ASSERT_EQ(Kva("pack " + Quote(temp / "src") + " " + Quote(temp / "src/media.K-VA")).status, 0);
    }
    ASSERT_EQ(Kva("extract " + Quote(temp / "src/media.K-VA") + " " + Quote(temp / "out")).status, 0);
    EXPECT_TRUE(Snapshot(temp / "out") == before);
}

struct TerminalRun {
    int status;
    std::string output;  // standard output and error as the terminal showed them
};

// Runs `kva ARGS` with a pseudo-terminal as its standard output and error.
TerminalRun KvaOnTerminal(const std::vector<std::string>& args, const char* progress_after) {
    int terminal = -1;
    const pid_t child = forkpty(&terminal, nullptr, nullptr, nullptr);
    if (child == 0) {
        setenv("KVA_PROGRESS_AFTER", progress_after, 1);
        std::vector<char*> argv{const_cast<char*>(KVA_BINARY)};
        for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
        argv.push_back(nullptr);
        execv(KVA_BINARY, argv.data());
        _exit(127);
    }
    TerminalRun run{-1, {}};
    char buffer[4096];
    ssize_t got;
    while ((got = read(terminal, buffer, sizeof buffer)) > 0 || (got < 0 && errno == EINTR))
        if (got > 0) run.output.append(buffer, static_cast<size_t>(got));
    close(terminal);
    int status = 0;
    waitpid(child, &status, 0);
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
}

// Progress (shown at once here, instead of after a second) on a terminal;
// nothing with --quiet or when standard error is not a terminal.
TEST(KvaProgress, ShownOnATerminalOnly) {
    TempFolder temp;
    MakeTree(temp / "src");
    const std::string archive = temp / "a.K-VA";
    const std::vector<std::vector<std::string>> commands = {
        {"pack", temp / "src", archive},
        {"extract", archive, temp / "out"},
        {"verify", archive},
    };
    for (const std::vector<std::string>& command : commands) {
        const std::string label = "kva " + command[0] + ": ";
        const TerminalRun shown = KvaOnTerminal(command, "0");
        EXPECT_EQ(shown.status, 0) << shown.output;
        EXPECT_NE(shown.output.find(label), std::string::npos) << shown.output;
        EXPECT_NE(shown.output.find(" of 93.5 kB (100%), "), std::string::npos) << shown.output;

        std::vector<std::string> quiet = command;
        quiet.push_back("--quiet");
        const TerminalRun hidden = KvaOnTerminal(quiet, "0");
        EXPECT_EQ(hidden.status, 0) << hidden.output;
        EXPECT_EQ(hidden.output.find(label), std::string::npos) << hidden.output;

        std::string quoted;
        for (const std::string& arg : command) quoted += Quote(arg) + " ";
        setenv("KVA_PROGRESS_AFTER", "0", 1);
        const Result piped = Kva(quoted);
        unsetenv("KVA_PROGRESS_AFTER");
        EXPECT_EQ(piped.status, 0);
        EXPECT_EQ(piped.err, "") << command[0];
    }
}

// The game's way in: "media\..." from the folder holding media.K-VA, with no
// loose media folder there at all.
TEST(KvaPackExtract, CatReadsEveryFileFromThePackedArchive) {
    TempFolder temp;
    MakeTree(temp / "src");
    fs::create_directories(temp / "game");
    ASSERT_EQ(Kva("pack " + Quote(temp / "src") + " " + Quote(temp / "game/media.K-VA")).status, 0);
    int files = 0;
    for (const auto& entry : fs::recursive_directory_iterator(temp / "src")) {
        if (entry.is_directory()) continue;
        std::string path = "media\\" + fs::relative(entry.path(), temp / "src").string();
        std::replace(path.begin(), path.end(), '/', '\\');
        const Result cat = Kva("cat " + Quote(path), temp / "game");
        EXPECT_EQ(cat.status, 0) << path << ": " << cat.err;
        const Bytes expected = ReadFile(entry.path());
        EXPECT_TRUE(cat.out == std::string(expected.begin(), expected.end())) << path;
        ++files;
    }
    EXPECT_EQ(files, 5);
}

TEST(KvaPack, RefusesNamesTheArchiveCannotWrite) {
    struct Case {
        const char* name;
        const char* options;
        const char* shown;  // in the message that refuses it
    } cases[] = {
        {"back\\slash", "", R"(back\\slash)"},
        {"\x83\x65\x83\x58", "", R"(\x83e\x83X)"},             // Shift-JIS bytes, not UTF-8
        {"caf\xC3\xA9", "", "caf\xC3\xA9"},                       // U+00E9: not in code page 932
        {"\xE3\x80\x9C", "", "\xE3\x80\x9C"},                   // U+301C: would come back as U+FF5E
        {"\xC2\xA5", "", "\xC2\xA5"},                             // U+00A5: would become 0x5C, a separator
        {"caf\xC3\xA9", "--code-page 65001", "caf\xC3\xA9"},      // a page without a two-byte rule: ASCII only
        {"\x83\x65\x83\x58", "--version 3", R"(\x83e\x83X)"},  // no code page below version 4
    };
    for (const Case& c : cases) {
        TempFolder temp;
        fs::create_directories(temp / "src/deep");
        WriteFile(temp / ("src/deep/" + std::string(c.name)), {1, 2, 3});
        const Result packed = Kva("pack " + Quote(temp / "src") + " " + Quote(temp / "a.K-VA") + " " + c.options);
        EXPECT_EQ(packed.status, 1) << c.name;
        EXPECT_NE(packed.err.find(std::string("deep/") + c.shown + "\""), std::string::npos) << packed.err;
        EXPECT_FALSE(fs::exists(temp / "a.K-VA")) << c.name;
    }
}

// Bad arguments: status 2, and two lines, what is wrong and where the usage
// is, rather than the whole usage.
TEST(KvaPack, BadArgumentsExitWithTwo) {
    for (const char* args : {"pack", "pack onlyone", "pack a b --level 0", "pack a b --level 10",
                             "pack a b --version 5", "pack a b --version 3 --code-page 932",
                             "pack a b --no-key --key-string x", "pack a b --bogus", "pack a b c",
                             "extract onlyone", "verify", "compress", "compress a --level x", "list a b c",
                             "cat --what x", "key --bogus", "expand a b", "frobnicate"}) {
        const Result run = Kva(args);
        EXPECT_EQ(run.status, 2) << args;
        const std::string command = std::string(args).substr(0, std::string(args).find(' '));
        const bool known = command != "frobnicate";
        const std::vector<std::string> lines = Lines(run.err);
        ASSERT_EQ(lines.size(), 2u) << args << ": " << run.err;
        EXPECT_EQ(lines[0].find(known ? "kva " + command + ": " : "kva: unknown command"), 0u) << lines[0];
        EXPECT_EQ(lines[1], known ? "see `kva " + command + " --help`" : "see `kva --help`") << args;
        EXPECT_EQ(run.out, "") << args;
    }
}

// An archive whose written name for one entry has been replaced after
// building; key names stay as they were, so only extract's own checks stand
// between that name and the disk.
void PatchWrittenName(const std::string& archive_path, const std::string& placeholder, const std::string& name) {
    Bytes image = ReadFile(archive_path);
    const ArchiveKey key = DeriveKey(TESSEL_ARCHIVE_KEY_STRING);
    ApplyKey(image.data(), image.size(), 0, key);
    const std::string needle = placeholder + '\0';
    auto at = std::search(image.begin(), image.end(), needle.begin(), needle.end());
    ASSERT_NE(at, image.end());
    std::fill(at, at + static_cast<ptrdiff_t>(placeholder.size()), 0);
    std::copy(name.begin(), name.end(), at);
    ApplyKey(image.data(), image.size(), 0, key);
    WriteFile(archive_path, image);
}

TEST(KvaExtract, RefusesNamesLandingOutsideTheFolder) {
    for (const std::string name : {"..", ".", "", "a/b", "/tmp", "x\\y"}) {
        TempFolder temp;
        fs::create_directories(temp / "src/zzzzzz");
        WriteFile(temp / "src/zzzzzz/victim.txt", {'!'});
        WriteFile(temp / "src/victim.txt", {'?'});
        ASSERT_EQ(Kva("pack " + Quote(temp / "src") + " " + Quote(temp / "a.K-VA")).status, 0);
        PatchWrittenName(temp / "a.K-VA", "zzzzzz", name);
        fs::create_directories(temp / "dest/inner");
        const Result extracted = Kva("extract " + Quote(temp / "a.K-VA") + " " + Quote(temp / "dest/inner"));
        EXPECT_EQ(extracted.status, 1) << "'" << name << "'";
        EXPECT_NE(extracted.err.find("outside"), std::string::npos) << extracted.err;
        EXPECT_FALSE(fs::exists(temp / "dest/victim.txt")) << "'" << name << "'";
        EXPECT_FALSE(fs::exists(temp / "victim.txt")) << "'" << name << "'";
    }
}

// Where a compressed entry's block begins in the (unscrambled) file.
uint64_t PackedEntryOffset(const std::string& archive_path, const char* inner) {
    Bytes image = ReadFile(archive_path);
    Archive archive;
    EXPECT_EQ(MountArchiveImage(archive, image.data(), image.size(), TESSEL_ARCHIVE_KEY_STRING), 0);
    FileRecord record{};
    EXPECT_TRUE(FindFileRecord(archive, inner, record));
    EXPECT_TRUE(record.IsPacked());
    const uint64_t offset = uint64_t{archive.data_start} + record.data_offset;
    UnmountArchive(archive);
    return offset;
}

TEST(KvaVerify, FindsDamageMadeToTheFile) {
    TempFolder temp;
    MakeTree(temp / "src");
    const std::string archive = temp / "a.K-VA";
    ASSERT_EQ(Kva("pack " + Quote(temp / "src") + " " + Quote(archive)).status, 0);
    const Result sound = Kva("verify " + Quote(archive));
    EXPECT_EQ(sound.status, 0) << sound.err;
    EXPECT_NE(sound.out.find("5 files"), std::string::npos) << sound.out;
    const Bytes original = ReadFile(archive);

    struct Damage {
        const char* what;
        std::function<void(Bytes&)> make;
        const char* named;  // the entry the report must name, if any
    } damages[] = {
        {"a flipped size in a compressed block's head", [&](Bytes& b) { b[PackedEntryOffset(archive, "bgm\\loop.ogg")] ^= 0x01; },
         "bgm/loop.ogg"},
        {"a back-reference code with no distance field",
         [&](Bytes& b) {
             // The first token becomes escape + a code with low bits 3; XOR
             // works through the scrambling unchanged.
             const uint64_t at = PackedEntryOffset(archive, "readme.txt");
             const ArchiveKey key = DeriveKey(TESSEL_ARCHIVE_KEY_STRING);
             const uint8_t escape = b[at + 8] ^ key[(at + 8) % 12];
             b[at + 9] = escape ^ key[(at + 9) % 12];
             b[at + 10] = static_cast<uint8_t>(escape == 3 ? 4 : 3) ^ key[(at + 10) % 12];
         },
         "readme.txt"},
        {"the file cut short", [](Bytes& b) { b.resize(b.size() / 2); }, nullptr},
        {"the file cut to its header", [](Bytes& b) { b.resize(10); }, nullptr},
    };
    for (const Damage& d : damages) {
        Bytes damaged = original;
        d.make(damaged);
        WriteFile(archive, damaged);
        const Result verified = Kva("verify " + Quote(archive));
        EXPECT_EQ(verified.status, 1) << d.what;
        if (d.named) {
            EXPECT_NE(verified.err.find(d.named), std::string::npos) << d.what << ": " << verified.err;
        }
    }
}

TEST(KvaCompress, ExpandTurnsTheBlockBack) {
    TempFolder temp;
    const Bytes inputs[] = {{}, {7}, Text(100000, 4), Noise(5000)};
    for (const Bytes& input : inputs) {
        WriteFile(temp / "in", input);
        for (const char* level : {"", " --level 1"}) {
            const Result compressed = Kva("compress " + Quote(temp / "in") + level);
            ASSERT_EQ(compressed.status, 0) << compressed.err;
            const Bytes block(compressed.out.begin(), compressed.out.end());
            Bytes out(input.size());
            EXPECT_EQ(ExpandBlock(block.data(), block.size(), out.data(), out.size()), static_cast<int64_t>(input.size()));
            EXPECT_TRUE(out == input);
            WriteFile(temp / "block", block);
            const Result expanded = Kva("expand " + Quote(temp / "block"));
            EXPECT_EQ(expanded.status, 0);
            EXPECT_TRUE(expanded.out == std::string(input.begin(), input.end()));
        }
    }
    EXPECT_EQ(Kva("compress " + Quote(temp / "missing")).status, 1);
}


// The last tab-separated field of each line of `kva list`: the names.
std::vector<std::string> ListedNames(const std::string& out) {
    std::vector<std::string> names;
    for (const std::string& line : Lines(out)) names.push_back(line.substr(line.rfind('\t') + 1));
    std::sort(names.begin(), names.end());
    return names;
}

TEST(KvaList, PathsWithSlashesAndNoRootEntry) {
    TempFolder temp;
    MakeTree(temp / "src");
    const std::string archive = Quote(temp / "a.K-VA");
    ASSERT_EQ(Kva("pack " + Quote(temp / "src") + " " + archive).status, 0);
    const Result listed = Kva("list " + archive);
    ASSERT_EQ(listed.status, 0) << listed.err;
    const std::vector<std::string> expected = {"bgm",   "bgm/loop.ogg", "bgm/zero.ogg",    "empty",
                                               "image", "image/logo.png", "image/sub", "image/sub/Mixed Case.TXT",
                                               "readme.txt"};
    EXPECT_EQ(ListedNames(listed.out), expected);
    // A pattern takes either separator and lists one folder, without "." and "..".
    for (const char* pattern : {"image/*", "image\\*", "/IMAGE/*"}) {
        const Result matched = Kva("list " + archive + " " + Quote(pattern));
        EXPECT_EQ(matched.status, 0) << pattern << ": " << matched.err;
        EXPECT_EQ(ListedNames(matched.out), (std::vector<std::string>{"logo.png", "sub"})) << pattern;
    }
}

// Patches the root's records in an archive so that every folder there leads
// back to the root itself: followed blindly, n such folders give n^depth paths.
void MakeRootFoldersLoop(const std::string& archive_path) {
    Bytes image = ReadFile(archive_path);
    Archive archive;
    ASSERT_EQ(MountArchiveImage(archive, image.data(), image.size(), TESSEL_ARCHIVE_KEY_STRING), 0);
    const uint32_t first = DirectoryFirstRecord(archive, RootDirectory);
    for (uint32_t i = 0; i < DirectoryRecordCount(archive, RootDirectory); ++i) {
        auto* record = const_cast<uint8_t*>(RecordAt(archive, first, i));
        if (ReadFileRecord(archive, record).IsDirectory()) archive_format::WriteU32(record + archive_format::RecordDataOffset, 0);
    }
    UnmountArchive(archive);  // scrambles the patched image again
    WriteFile(archive_path, image);
}

TEST(KvaList, FoldersLeadingBackToTheRootAreRefusedAtOnce) {
    TempFolder temp;
    for (const char* folder : {"src/a", "src/b"}) fs::create_directories(temp / folder);
    const std::string archive = temp / "loop.K-VA";
    ASSERT_EQ(Kva("pack " + Quote(temp / "src") + " " + Quote(archive)).status, 0);
    MakeRootFoldersLoop(archive);
    std::string first_message;
    for (const std::string command : {"list", "verify", "extract", "cat"}) {
        const std::string extra = command == "extract" ? " " + Quote(temp / "out") : command == "cat" ? " a/x" : "";
        const Result run = Kva(command + " " + Quote(archive) + extra);
        EXPECT_EQ(run.status, 1) << command << ": " << run.err;
        ASSERT_EQ(Lines(run.err).size(), 1u) << command << ": " << run.err;
        EXPECT_NE(run.err.find(archive), std::string::npos) << run.err;
        // The same words from every command, after its name.
        const std::string message = run.err.substr(run.err.find(':'));
        if (first_message.empty()) first_message = message;
        EXPECT_EQ(message, first_message) << command;
    }
}

// A folder where a file is read, a file where a folder is, or nothing at all:
// every command fails with one line naming the path, the same fault in the
// same words whatever the command.
TEST(KvaErrors, WrongKindsOfPathGiveOneLineNamingThePath) {
    TempFolder temp;
    MakeTree(temp / "src");
    const std::string archive = temp / "a.K-VA", folder = temp / "src", file = temp / "src/readme.txt",
                      missing = temp / "missing.K-VA";
    ASSERT_EQ(Kva("pack " + Quote(folder) + " " + Quote(archive)).status, 0);
    const std::string out = Quote(temp / "out");
    struct Case {
        std::string args;
        std::string named;
        const char* fault;  // the words every command uses for it, if shared
    } cases[] = {
        {"verify " + Quote(folder), folder, "Is a directory"},
        {"list " + Quote(folder), folder, "Is a directory"},
        {"extract " + Quote(folder) + " " + out, folder, "Is a directory"},
        {"cat " + Quote(folder) + " readme.txt", folder, "Is a directory"},
        {"compress " + Quote(folder), folder, "Is a directory"},
        {"expand " + Quote(folder), folder, "Is a directory"},
        {"cat " + Quote(folder), folder, nullptr},
        {"verify " + Quote(missing), missing, "No such file"},
        {"list " + Quote(missing), missing, "No such file"},
        {"extract " + Quote(missing) + " " + out, missing, "No such file"},
        {"cat " + Quote(missing) + " readme.txt", missing, "No such file"},
        {"compress " + Quote(missing), missing, "No such file"},
        {"expand " + Quote(missing), missing, "No such file"},
        {"pack " + Quote(file) + " " + out, file, nullptr},
        {"pack " + Quote(folder) + " " + Quote(folder), folder, nullptr},
        {"extract " + Quote(archive) + " " + Quote(file), file, nullptr},
    };
    std::map<std::string, std::string> words;  // fault -> message after the command's name
    for (const Case& c : cases) {
        const Result run = Kva(c.args);
        EXPECT_EQ(run.status, 1) << c.args << ": " << run.err;
        EXPECT_EQ(Lines(run.err).size(), 1u) << c.args << ": " << run.err;
        EXPECT_NE(run.err.find("\"" + c.named + "\""), std::string::npos) << c.args << ": " << run.err;
        if (!c.fault) continue;
        EXPECT_NE(run.err.find(c.fault), std::string::npos) << c.args << ": " << run.err;
        const std::string message = run.err.substr(run.err.find(':'));
        auto [at, first] = words.emplace(c.fault, message);
        EXPECT_EQ(message, at->second) << c.args;
    }
    EXPECT_FALSE(fs::exists(temp / "out")) << "a failed command left its output behind";
}

// Japanese names: kana, kanji, and characters whose second code-page byte is
// 0x5C, the separator's value (ソ 83 5C, 表 95 5C).
TEST(KvaNames, Utf8NamesRoundTripThroughCodePage932) {
    TempFolder temp;
    const std::string src = temp / "src";
    fs::create_directories(src + "/ソース/かな");
    fs::create_directories(src + "/テスト");
    WriteFile(src + "/ソース/表示.txt", Text(3000, 5));
    WriteFile(src + "/ソース/かな/漢字.png", Noise(400));
    WriteFile(src + "/テスト/ｶﾀｶﾅ.txt", Text(10, 6));  // half-width kana: one byte each
    fs::create_directories(temp / "game");
    const std::string archive = temp / "game/media.K-VA";
    const Result packed = Kva("pack " + Quote(src) + " " + Quote(archive));
    ASSERT_EQ(packed.status, 0) << packed.err;

    const Result listed = Kva("list " + Quote(archive));
    ASSERT_EQ(listed.status, 0) << listed.err;
    EXPECT_EQ(ListedNames(listed.out),
              (std::vector<std::string>{"ソース", "ソース/かな", "ソース/かな/漢字.png", "ソース/表示.txt", "テスト",
                                        "テスト/ｶﾀｶﾅ.txt"}));

    const Result extracted = Kva("extract " + Quote(archive) + " " + Quote(temp / "out"));
    ASSERT_EQ(extracted.status, 0) << extracted.err;
    EXPECT_TRUE(Snapshot(src) == Snapshot(temp / "out"));

    const Bytes shown = ReadFile(src + "/ソース/表示.txt");
    for (const std::string& args : {Quote(archive) + " ソース/表示.txt", Quote(archive) + " 'ソース\\表示.txt'",
                                    std::string("'media\\ソース\\表示.txt'"), std::string("media/ソース/表示.txt")}) {
        const Result cat = Kva("cat " + args, temp / "game");
        EXPECT_EQ(cat.status, 0) << args << ": " << cat.err;
        EXPECT_TRUE(cat.out == std::string(shown.begin(), shown.end())) << args;
    }

    // The game asks in code-page bytes and finds the same files.
    Bytes image = ReadFile(archive);
    Archive mounted;
    ASSERT_EQ(MountArchiveImage(mounted, image.data(), image.size(), TESSEL_ARCHIVE_KEY_STRING), 0);
    FileRecord record{};
    ASSERT_TRUE(FindFileRecord(mounted, "\x83\x5C\x81\x5B\x83\x58\\\x95\x5C\x8E\xA6.txt", record));
    EXPECT_EQ(record.data_size, shown.size());
    EXPECT_TRUE(FindFileRecord(mounted, "\x83\x5C\x81\x5B\x83\x58\\\x82\xA9\x82\xC8\\\x8A\xBF\x8E\x9A.png", record));
    EXPECT_TRUE(FindFileRecord(mounted, "\x83\x65\x83\x58\x83\x67\\\xB6\xC0\xB6\xC5.txt", record));
    UnmountArchive(mounted);
}

// A name that is no text of the archive's code page (0x81 needs a second
// byte of 0x40 or more): list shows its bytes, extract refuses it by name.
TEST(KvaNames, NamesOutsideTheCodePageAreShownAndNotExtracted) {
    TempFolder temp;
    fs::create_directories(temp / "src");
    WriteFile(temp / "src/zzzzzz", {1});
    const std::string archive = temp / "a.K-VA";
    ASSERT_EQ(Kva("pack " + Quote(temp / "src") + " " + Quote(archive)).status, 0);
    PatchWrittenName(archive, "zzzzzz", "\x81 x");
    const Result listed = Kva("list " + Quote(archive));
    EXPECT_EQ(listed.status, 0) << listed.err;
    EXPECT_EQ(ListedNames(listed.out), std::vector<std::string>{"\\x81 x"});
    const Result extracted = Kva("extract " + Quote(archive) + " " + Quote(temp / "out"));
    EXPECT_EQ(extracted.status, 1);
    EXPECT_NE(extracted.err.find("\"\\x81 x\": a name that is not text of code page 932"), std::string::npos)
        << extracted.err;
}

}  // namespace

// Names holding control characters, a backslash or a '/' (the last two
// written into the archive after packing): every command prints each name
// on one line, escaped so that no two names look alike and nothing reaches
// the terminal raw.
TEST(KvaNames, ControlCharactersAreEscapedWhereverANameIsPrinted) {
    TempFolder temp;
    fs::create_directories(temp / "src");
    WriteFile(temp / "src/new\nline.txt", Text(3000, 7));
    WriteFile(temp / "src/esc\x1B[31m.txt", {1});
    WriteFile(temp / "src/tab\there", {2});
    WriteFile(temp / "src/yyyyyyyyyyyy", {3});
    WriteFile(temp / "src/zzzzzzzzzzzz", {4});
    const std::string archive = temp / "a.K-VA";
    ASSERT_EQ(Kva("pack " + Quote(temp / "src") + " " + Quote(archive)).status, 0);
    PatchWrittenName(archive, "yyyyyyyyyyyy", "back\\slash");
    PatchWrittenName(archive, "zzzzzzzzzzzz", "sl/ash");
    const uint64_t damaged = PackedEntryOffset(archive, "new\nline.txt");
    Bytes image = ReadFile(archive);
    image[damaged] ^= 1;
    WriteFile(archive, image);

    const Result listed = Kva("list " + Quote(archive));
    EXPECT_EQ(listed.status, 0) << listed.err;
    EXPECT_EQ(ListedNames(listed.out), (std::vector<std::string>{R"(back\\slash)", R"(esc\x1B[31m.txt)",
                                                                 R"(new\nline.txt)", R"(sl\x2Fash)", R"(tab\there)"}));

    const Result verified = Kva("verify " + Quote(archive));
    EXPECT_EQ(verified.status, 1);
    EXPECT_NE(verified.err.find(R"("new\nline.txt": its compressed block)"), std::string::npos) << verified.err;

    const Result extracted = Kva("extract " + Quote(archive) + " " + Quote(temp / "out"));
    EXPECT_EQ(extracted.status, 1);
    EXPECT_NE(extracted.err.find(R"("new\nline.txt": its compressed block)"), std::string::npos) << extracted.err;

    for (const Result* run : {&listed, &verified, &extracted}) {
        for (const std::string& line : Lines(run->err)) EXPECT_EQ(line.find("kva "), 0u) << line;
        EXPECT_EQ((run->out + run->err).find('\x1B'), std::string::npos);
    }
    EXPECT_EQ(Lines(listed.out).size(), 5u) << listed.out;
}

// Every name extract refuses, verify names too, in the same words: an
// archive that verify calls sound extracts.
TEST(KvaVerify, NamesEveryEntryExtractRefuses) {
    const std::string long_placeholder(200, 'z');
    std::string long_name;  // 100 kanji: 200 bytes in the archive, 300 in UTF-8
    for (int i = 0; i < 100; ++i) long_name += "\x88\x9F";
    struct Case {
        const char* what;
        std::string placeholder;
        std::string name;
    } cases[] = {
        {"not text of the code page", "zzzzzz", "\x81 x"},
        {"a folder level", "zzzzzz", ".."},
        {"a separator inside", "zzzzzz", "a/b"},
        {"the archive's separator inside", "zzzzzz", "x\\y"},
        {"too long for the file system", long_placeholder, long_name},
        {"the name of an earlier entry", "zzzzzz", "aaaaaa"},
    };
    for (const Case& c : cases) {
        TempFolder temp;
        fs::create_directories(temp / "src/sub");
        WriteFile(temp / "src/sub/aaaaaa", {1});
        WriteFile(temp / ("src/sub/" + c.placeholder), {2});
        const std::string archive = temp / "a.K-VA";
        ASSERT_EQ(Kva("pack " + Quote(temp / "src") + " " + Quote(archive)).status, 0);
        PatchWrittenName(archive, c.placeholder, c.name);

        const Result extracted = Kva("extract " + Quote(archive) + " " + Quote(temp / "out"));
        EXPECT_EQ(extracted.status, 1) << c.what;
        ASSERT_EQ(Lines(extracted.err).size(), 1u) << c.what << ": " << extracted.err;
        const std::string refusal = extracted.err.substr(extracted.err.find(": \"") + 2);  // "name": why

        const Result verified = Kva("verify " + Quote(archive));
        EXPECT_EQ(verified.status, 1) << c.what << ": " << verified.out;
        EXPECT_NE(verified.err.find(refusal), std::string::npos) << c.what << ": " << refusal << verified.err;
    }
}

// Links are followed wherever they lead, unless --no-outside-links is given:
// then a link whose target lies outside the folder is refused by name, and
// links that stay inside (however they are written) are still followed.
TEST(KvaPack, LinksLeadingOutsideTheFolderCanBeRefused) {
    const struct {
        const char* target;  // of the link "in/link"
        bool inside;
        int followed;  // the status of a pack that follows it
    } cases[] = {
        {"real.txt", true, 0},
        {"../in/real.txt", true, 0},
        {"sub", true, 0},
        {"../outside/secret.txt", false, 0},
        {"../outside", false, 0},
        {"..", false, 1},  // followed, it leads back into the folder itself
    };
    for (const auto& c : cases) {
        TempFolder temp;
        fs::create_directories(temp / "in/sub");
        fs::create_directories(temp / "outside");
        WriteFile(temp / "in/real.txt", {'r'});
        WriteFile(temp / "outside/secret.txt", {'s'});
        fs::create_symlink(c.target, temp / "in/link");

        EXPECT_EQ(Kva("pack in followed.K-VA", temp.path()).status, c.followed) << c.target;
        const Result refused = Kva("pack in refused.K-VA --no-outside-links", temp.path());
        EXPECT_EQ(refused.status, c.inside ? 0 : 1) << c.target << ": " << refused.err;
        EXPECT_EQ(fs::exists(temp / "refused.K-VA"), c.inside) << c.target;
        if (!c.inside) {
            EXPECT_EQ(refused.err.find("kva pack: cannot pack \"in/link\": a symbolic link leading outside the folder"),
                      0u)
                << refused.err;
        }
    }
    // Followed, a link to a file outside packs that file's bytes.
    TempFolder temp;
    fs::create_directories(temp / "in");
    WriteFile(temp / "secret.txt", {'s'});
    fs::create_symlink("../secret.txt", temp / "in/link");
    ASSERT_EQ(Kva("pack in a.K-VA", temp.path()).status, 0);
    EXPECT_EQ(Kva("cat a.K-VA link", temp.path()).out, "s");
}
