// The pack, extract, verify and compress commands run as a user runs them.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <map>
#include <random>

#include "archive/archive.h"
#include "archive/expand_block.h"
#include "tests/kva/temp_folder.h"
#include "tools/kva/writer/archive_writer.h"

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;

struct Result {
    int status;
    std::string out;
    std::string err;
};

std::string Quote(const std::string& text) {
    std::string quoted = "'";
    for (char c : text) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return quoted + "'";
}

// Runs `kva ARGS` (already quoted) in `folder`.
Result Kva(const std::string& args, const std::string& folder = ".") {
    const std::string err_file = fs::temp_directory_path() / ("kva-err-" + std::to_string(getpid()));
    const std::string command = "cd " + Quote(folder) + " && " + Quote(KVA_BINARY) + " " + args + " 2>" + Quote(err_file);
    Result result{};
    FILE* pipe = popen(command.c_str(), "r");
    char buffer[65536];
    size_t got;
    while ((got = fread(buffer, 1, sizeof buffer, pipe)) > 0) result.out.append(buffer, got);
    const int status = pclose(pipe);
    result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    const Bytes err = ReadFile(err_file);
    result.err.assign(err.begin(), err.end());
    fs::remove(err_file);
    return result;
}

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

TEST(KvaPackExtract, SameTreeGivesTheSameBytes) {
    TempFolder temp;
    MakeTree(temp / "src");
    ASSERT_EQ(Kva("pack " + Quote(temp / "src") + " " + Quote(temp / "one")).status, 0);
    ASSERT_EQ(Kva("pack " + Quote(temp / "src") + " " + Quote(temp / "two")).status, 0);
    EXPECT_TRUE(ReadFile(temp / "one") == ReadFile(temp / "two"));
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
    } cases[] = {
        {"back\\slash", ""},
        {"\xE3\x81\x82.png", ""},                   // UTF-8, not Shift-JIS
        {"caf\xC3\xA9", "--code-page 65001"},        // a page without a two-byte rule: ASCII only
        {"\x83\x65\x83\x58", "--version 3"},         // no code page below version 4
    };
    for (const Case& c : cases) {
        TempFolder temp;
        fs::create_directories(temp / "src/deep");
        WriteFile(temp / ("src/deep/" + std::string(c.name)), {1, 2, 3});
        const Result packed = Kva("pack " + Quote(temp / "src") + " " + Quote(temp / "a.K-VA") + " " + c.options);
        EXPECT_EQ(packed.status, 1) << c.name;
        EXPECT_NE(packed.err.find(std::string("deep/") + c.name), std::string::npos) << packed.err;
        EXPECT_FALSE(fs::exists(temp / "a.K-VA")) << c.name;
    }
}

TEST(KvaPack, BadArgumentsExitWithTwo) {
    for (const char* args : {"pack", "pack onlyone", "pack a b --level 0", "pack a b --level 10",
                             "pack a b --version 5", "pack a b --version 3 --code-page 932",
                             "pack a b --no-key --key-string x", "pack a b --bogus", "pack a b c",
                             "extract onlyone", "verify", "compress", "compress a --level x"}) {
        EXPECT_EQ(Kva(args).status, 2) << args;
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
         "bgm\\loop.ogg"},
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

}  // namespace
