// The archive-aware file set: serving media paths from "media.K-VA" beside
// the media folder, or from loose files when no archive stands for a folder.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "archive/archive_access.h"
#include "archive/archive_format.h"
#include "archive/file_ops.h"
#include "tests/archive/test_archive_writer.h"
#include "tests/common/hang_guard.h"

namespace {

using namespace testarchive;

const std::string LongText = [] {
    std::string s;
    for (int i = 0; i < 3000; ++i) s += "line " + std::to_string(i % 37) + " of the music\n";
    return s;
}();

Node MediaTree(uint64_t written = 0) {
    Node root = Dir("", {Dir("image", {File("logo.png", "LOGO-STORED"), File("Big.bin", LongText, true),
                                       File("big-stored.bin", LongText, false), File("ten.bin", "0123456789", true)}),
                         Dir("bgm", {File("Galaxy_loop.ogg", "OGG")}), File("top.txt", "TOP")});
    root.children[0].written = written;
    return root;
}

// Each test runs in a fresh directory with the game's settings.
class ArchiveFileOpsTest : public ::testing::Test {
protected:
    void SetUp() override {
        SetArchiveUse(1);
        SetArchiveExtension("K-VA");
        SetArchiveKeyString("r4mzq2wh");
        options_.key_string = "r4mzq2wh";
    }
    void TearDown() override {
        SetArchiveUse(1);
        PurgeUnreferencedArchives();
    }
    void WriteArchive(const Node& root, const char* name = "media.K-VA") {
        WriteFile(dir_.path() / name, Build(root, options_));
    }
    std::string ReadAll(const char* path, const FileOps& ops = ArchiveFileOps()) {
        const FileHandle h = ops.open(path, 0, 0, 0);
        if (h == 0) return "<fail>";
        ops.seek(h, 0, 2);
        const int32_t size = ops.tell(h);
        ops.seek(h, 0, 0);
        std::string out(static_cast<size_t>(size), 0);
        const int got = size ? ops.read(out.data(), out.size(), 1, h) : 1;
        ops.close(h);
        return got == 1 ? out : "<short>";
    }
    TempDir dir_;
    Options options_;
};

TEST_F(ArchiveFileOpsTest, PathsInAnyFormOpenTheSameEntry) {
    WriteArchive(MediaTree());
    WriteFile(dir_.path() / "media" / "image" / "logo.png", std::string("LOOSE"));
    const char* paths[] = {
        "media\\image\\logo.png", "media/image/logo.png", "MEDIA\\IMAGE\\LOGO.PNG",
        "media\\.\\image\\..\\image\\logo.png", ".\\media\\image\\\\logo.png", "Media/Image/Logo.PNG",
    };
    for (const char* path : paths) EXPECT_EQ(ReadAll(path), "LOGO-STORED") << path;
    const std::string absolute = (dir_.path() / "media" / "image" / "logo.png").string();
    EXPECT_EQ(ReadAll(absolute.c_str()), "LOGO-STORED");
    // The archive lacks the entry: the loose file is not tried.
    WriteFile(dir_.path() / "media" / "image" / "extra.png", std::string("LOOSE"));
    EXPECT_EQ(ReadAll("media\\image\\extra.png"), "<fail>");
    EXPECT_EQ(ReadAll("media\\image"), "<fail>");  // a directory of the archive
    // Outside the media folder: the loose file.
    WriteFile(dir_.path() / "other.txt", std::string("OTHER"));
    EXPECT_EQ(ReadAll("other.txt"), "OTHER");
}

// Only regular files are read: a FIFO (an open for reading would wait for a
// writer) or a device node named as a loose media file or as the archive
// is refused at once, and the plain set beneath behaves the same.
TEST_F(ArchiveFileOpsTest, AFifoOrADeviceIsRefusedWithoutWaiting) {
    namespace fs = std::filesystem;
    enum Kind { Fifo, Device };
    struct Case { const char* label; Kind kind; const char* name; bool through_link; };
    const Case cases[] = {
        {"loose FIFO", Fifo, "media/image/logo.png", false},
        {"link to a FIFO", Fifo, "media/image/logo.png", true},
        {"loose device", Device, "media/image/logo.png", false},
        {"FIFO as the archive", Fifo, "media.K-VA", false},
        {"device as the archive", Device, "media.K-VA", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        PurgeUnreferencedArchives();
        fs::remove_all(dir_.path() / "media");
        fs::remove(dir_.path() / "media.K-VA");
        fs::remove(dir_.path() / "thing");
        fs::create_directories(dir_.path() / "media" / "image");
        const std::string thing = c.through_link ? "thing" : c.name;
        const int made = c.kind == Fifo ? mkfifo(thing.c_str(), 0666) : mknod(thing.c_str(), S_IFCHR | 0666, makedev(1, 3));
        if (made != 0 && c.kind == Device) continue;   // no device nodes without the privilege
        ASSERT_EQ(made, 0);
        if (c.through_link) fs::create_symlink(fs::absolute(thing), c.name);
        HangGuard guard;
        EXPECT_EQ(ReadAll("media\\image\\logo.png"), "<fail>");
        EXPECT_EQ(ReadAll(c.name, PlainFileOps()), "<fail>");
    }
}

TEST_F(ArchiveFileOpsTest, StoredAndCompressedReadBackIdenticallyInOneReadOrMany) {
    WriteArchive(MediaTree());
    const FileOps& ops = ArchiveFileOps();
    EXPECT_EQ(ReadAll("media\\image\\big.bin"), LongText);
    EXPECT_EQ(ReadAll("media\\image\\big-stored.bin"), LongText);
    for (const char* path : {"media\\image\\big.bin", "media\\image\\big-stored.bin"}) {
        for (int async : {0, 1})
        for (size_t piece : {1u, 7u, 4096u}) {
            SCOPED_TRACE(std::string(path) + " piece " + std::to_string(piece) + " async " + std::to_string(async));
            const FileHandle h = ops.open(path, 0, 0, async);
            ASSERT_NE(h, 0u);
            EXPECT_EQ(h & 0xF0000000u, 0xF0000000u);
            std::string got;
            std::vector<char> buffer(piece);
            int n;
            // The bytes of an asynchronous read are usable once the handle is idle.
            while ((n = ops.read(buffer.data(), 1, piece, h)) > 0 && ops.is_idle(h) == 1)
                got.append(buffer.data(), static_cast<size_t>(n));
            EXPECT_EQ(n, 0);
            EXPECT_EQ(ops.eof(h), -1);
            EXPECT_EQ(got, LongText);
            ops.close(h);
        }
    }
}

TEST_F(ArchiveFileOpsTest, SeekClampsAndEofFollowsACutRead) {
    WriteArchive(MediaTree());
    const FileOps& ops = ArchiveFileOps();
    for (const char* path : {"media\\image\\ten.bin"}) {
        const FileHandle h = ops.open(path, 0, 0, 0);
        ASSERT_NE(h, 0u);
        struct SeekCase {
            int32_t offset;
            int origin;
            int32_t expected;
        } seeks[] = {{0, 2, 10}, {5, 2, 10}, {-3, 2, 7}, {-100, 1, 0}, {4, 0, 4}, {3, 1, 7}, {99, 0, 10}, {2, 9, 2}};
        for (const auto& s : seeks) {
            EXPECT_EQ(ops.seek(h, s.offset, s.origin), 0);
            EXPECT_EQ(ops.tell(h), s.expected) << s.offset << " from " << s.origin;
        }
        char buffer[16] = {};
        ops.seek(h, 0, 0);
        EXPECT_EQ(ops.read(buffer, 4, 3, h), 2);  // 10 bytes delivered, 2 whole elements
        EXPECT_EQ(std::string(buffer, 10), "0123456789");
        EXPECT_EQ(ops.tell(h), 10);
        EXPECT_EQ(ops.eof(h), 0);  // the cut read does not set the flag...
        EXPECT_EQ(ops.read(buffer, 1, 1, h), 0);
        EXPECT_EQ(ops.eof(h), -1);  // ...the next one does
        ops.seek(h, 0, 1);
        EXPECT_EQ(ops.eof(h), 0);
        EXPECT_EQ(ops.read(buffer, 0, 4, h), 0);
        EXPECT_EQ(ops.is_idle(h), 1);
        EXPECT_EQ(ops.close(h), 0);
        EXPECT_EQ(ops.close(h), -1);
        EXPECT_EQ(ops.tell(h), -1);
        EXPECT_EQ(ops.read(buffer, 1, 1, h), -1);
        EXPECT_EQ(ops.is_idle(h), -1);
    }
}

TEST_F(ArchiveFileOpsTest, TwoHandlesOnOneEntryAreIndependentAndHoldTheArchive) {
    WriteArchive(MediaTree());
    const FileOps& ops = ArchiveFileOps();
    const FileHandle a = ops.open("media\\image\\big-stored.bin", 0, 0, 0);
    const FileHandle b = ops.open("media\\image\\big-stored.bin", 0, 0, 0);
    ASSERT_NE(a, 0u);
    ASSERT_NE(b, 0u);
    EXPECT_NE(a, b);
    char x[5] = {}, y[5] = {};
    ops.seek(a, 5, 0);
    ops.read(x, 1, 4, a);
    ops.read(y, 1, 4, b);
    EXPECT_EQ(std::string(x, 4), LongText.substr(5, 4));
    EXPECT_EQ(std::string(y, 4), LongText.substr(0, 4));
    EXPECT_EQ(ops.tell(a), 9);
    EXPECT_EQ(ops.tell(b), 4);
    // Both hold a reference: a purge keeps the archive mounted.
    int slot;
    std::string inner;
    ASSERT_EQ(ResolveArchive("media\\top.txt", slot, inner), Resolution::InArchive);
    EXPECT_EQ(inner, "TOP.TXT");
    EXPECT_EQ(ArchiveReferenceCount(slot), 3);
    ReleaseArchive(slot);
    ops.close(a);
    PurgeUnreferencedArchives();
    EXPECT_EQ(ArchiveReferenceCount(slot), 1);
    ops.close(b);
    EXPECT_EQ(ArchiveReferenceCount(slot), 0);  // stays mounted...
    PurgeUnreferencedArchives();
    EXPECT_EQ(ArchiveReferenceCount(slot), -1);  // ...until purged
}

TEST_F(ArchiveFileOpsTest, TheMemoSparesTheWalk) {
    WriteArchive(MediaTree());
    ASSERT_EQ(ReadAll("media\\image\\logo.png"), "LOGO-STORED");
    const uint64_t tried = CurrentArchiveLayerCounters().candidates_tried;
    EXPECT_EQ(ReadAll("media\\bgm\\galaxy_loop.ogg"), "OGG");
    EXPECT_EQ(ReadAll("media\\top.txt"), "TOP");
    EXPECT_EQ(CurrentArchiveLayerCounters().candidates_tried, tried);  // no candidate file tried
    // A path beside the folder, not under it, walks again.
    WriteFile(dir_.path() / "mediaX" / "a.txt", std::string("A"));
    EXPECT_EQ(ReadAll("mediaX\\a.txt"), "A");
    EXPECT_GT(CurrentArchiveLayerCounters().candidates_tried, tried);
}

TEST_F(ArchiveFileOpsTest, WithoutAnArchiveEveryLevelIsTriedOnceAndTheLooseFileOpens) {
    WriteFile(dir_.path() / "media" / "image" / "logo.png", std::string("LOOSE"));
    std::string full;
    ASSERT_TRUE(MakeFullPath("media\\image\\logo.png", full));
    size_t folders = 0;
    for (char c : full) folders += c == '\\';
    folders -= 1;  // the file's own name is not a folder
    const uint64_t before = CurrentArchiveLayerCounters().candidates_tried;
    EXPECT_EQ(ReadAll("media\\image\\logo.png"), "LOOSE");
    EXPECT_EQ(CurrentArchiveLayerCounters().candidates_tried - before, folders);
}

TEST_F(ArchiveFileOpsTest, UseArchivesOffOpensPlainly) {
    WriteArchive(MediaTree());
    WriteFile(dir_.path() / "media" / "image" / "logo.png", std::string("LOOSE"));
    SetArchiveUse(0);
    const FileOps& ops = CurrentFileOps();
    EXPECT_EQ(&ops, &PlainFileOps());
    const FileHandle h = ops.open("media\\image\\logo.png", 0, 0, 0);
    ASSERT_NE(h, 0u);
    EXPECT_NE(h & 0xF0000000u, 0xF0000000u);  // the plain layer's own handle
    ops.close(h);
    EXPECT_EQ(ReadAll("media\\image\\logo.png", ops), "LOOSE");
    SetArchiveUse(1);
    EXPECT_EQ(ReadAll("media\\image\\logo.png", CurrentFileOps()), "LOGO-STORED");
}

TEST_F(ArchiveFileOpsTest, DamagedEntriesFailToOpen) {
    // Entry data outside the file, and a compressed block with a bad token.
    Layout layout;
    std::vector<uint8_t> plain = BuildPlain(MediaTree(), options_, &layout);
    using namespace archive_format;
    // image\ records: logo.png (0), Big.bin (1), big-stored.bin (2), ten.bin (3),
    // after the root's three records.
    auto record = [&](int index) { return &plain[layout.table_offset + layout.file_table_offset + index * FileRecordSize]; };
    WriteU32(record(3) + RecordDataOffset, 0x00FFFFFF);  // logo.png
    const uint32_t big_offset = ReadU32(record(4) + RecordDataOffset);
    const uint8_t escape = plain[layout.data_start + big_offset + 8];
    plain[layout.data_start + big_offset + 9 + 1] = escape;  // then a code whose low bits are 3
    plain[layout.data_start + big_offset + 9 + 2] = escape >= 4 ? 3 : 4;
    WriteU32(record(6) + RecordDataSize, 11);  // ten.bin: block expands to 10, record says 11
    Scramble(plain, options_);
    WriteFile(dir_.path() / "media.K-VA", plain);
    EXPECT_EQ(ReadAll("media\\image\\logo.png"), "<fail>");
    EXPECT_EQ(ReadAll("media\\image\\big.bin"), "<fail>");
    EXPECT_EQ(ReadAll("media\\image\\ten.bin"), "<fail>");
    EXPECT_EQ(ReadAll("media\\image\\big-stored.bin"), LongText);
    EXPECT_EQ(CurrentArchiveLayerCounters().open_files, 0);
}

TEST_F(ArchiveFileOpsTest, AMissingOrRefusedArchiveCountsAsNone) {
    // A version 5 file and a file of garbage stand where archives would: the
    // walk goes on and the loose files open.
    options_.version = 5;
    WriteArchive(MediaTree());
    WriteFile(dir_.path() / "media" / "top.txt", std::string("LOOSE TOP"));
    EXPECT_EQ(ReadAll("media\\top.txt"), "LOOSE TOP");
    WriteFile(dir_.path() / "media.K-VA", std::string("not an archive at all, really"));
    EXPECT_EQ(ReadAll("media\\top.txt"), "LOOSE TOP");
    EXPECT_EQ(CurrentArchiveLayerCounters().open_files, 0);
}

TEST_F(ArchiveFileOpsTest, ExtensionAndKeyAreReadWhenUsed) {
    // An empty extension means "DXA".
    SetArchiveExtension(nullptr);
    WriteArchive(MediaTree(), "data.DXA");
    EXPECT_EQ(ReadAll("data\\top.txt"), "TOP");
    // Built with the fallback key: mounts whatever the key string.
    options_.key = KeyChoice::Fallback;
    SetArchiveExtension("K-VA");
    SetArchiveKeyString("different");
    WriteArchive(MediaTree(), "fb.K-VA");
    EXPECT_EQ(ReadAll("fb\\bgm\\Galaxy_loop.ogg"), "OGG");
}

TEST(MakeFullPath, FormsAbsoluteUpperCasedPaths) {
    TempDir dir;
    std::string cwd;
    ASSERT_TRUE(MakeFullPath(nullptr, cwd));
    EXPECT_EQ(cwd.front(), '\\');
    struct Case {
        const char* path;
        std::string expected;
    } cases[] = {
        {"media\\image\\logo.png", cwd + "\\MEDIA\\IMAGE\\LOGO.PNG"},
        {"a/./b/../c", cwd + "\\A\\C"},
        {"a//b\\", cwd + "\\A\\B"},
        {"a\\.", cwd + "\\A\\."},    // "." and ".." last are names
        {"a\\..", cwd + "\\A\\.."},
        {"/x/y", "\\X\\Y"},
        {"//x", "\\X"},
        {"/../../x", "\\X"},         // ".." at the root stays at the root
        {"/", "\\"},
        {"\x95\x5c" "a\\b", cwd + "\\\x95\x5c" "A\\B"},  // two-byte characters stay whole
        {"\x95\x5c\\..\\z", cwd + "\\Z"},
    };
    for (const auto& c : cases) {
        std::string full;
        ASSERT_TRUE(MakeFullPath(c.path, full)) << c.path;
        EXPECT_EQ(full, c.expected) << c.path;
    }
    std::string full;
    EXPECT_FALSE(MakeFullPath(("/" + std::string(255, 'a')).c_str(), full));
    EXPECT_TRUE(MakeFullPath(("/" + std::string(254, 'a')).c_str(), full));
    // A path too long to form opens nothing, loose file or not.
    EXPECT_EQ(ArchiveFileOps().open(("/" + std::string(300, 'a')).c_str(), 0, 0, 0), 0u);

    // Without a current directory (it was removed) relative paths cannot be
    // formed, but absolute ones still open.
    WriteFile(dir.path() / "kept.txt", std::string("kept"));
    const std::string absolute = (std::filesystem::canonical(dir.path()) / "kept.txt").string();
    std::filesystem::create_directory(dir.path() / "gone");
    std::filesystem::current_path(dir.path() / "gone");
    std::filesystem::remove(dir.path() / "gone");
    EXPECT_FALSE(MakeFullPath("relative", full));
    const FileHandle h = ArchiveFileOps().open(absolute.c_str(), 0, 0, 0);
    EXPECT_NE(h, 0u);
    if (h) ArchiveFileOps().close(h);
    std::filesystem::current_path(dir.path());
}

// An archive that stands for the media folder but does not mount leaves the
// folder to loose files, which may well be missing: the error log names the
// archive file and says why, once however often the walk meets it again. A
// folder without an archive file is the usual case and says nothing.
TEST_F(ArchiveFileOpsTest, AnArchiveThatDoesNotMountIsNamedOnceWithWhy) {
    static std::vector<std::string> logged;
    logged.clear();
    SetArchiveErrorLog([](const char* message) { logged.push_back(message); });
    const std::vector<uint8_t> sound = Build(MediaTree(), options_);
    Options other_key = options_;
    other_key.key_string = "another";
    struct Case {
        const char* what;
        std::function<void(const std::filesystem::path&)> make;   // makes the folder's media.K-VA
        const char* why;   // nullptr: nothing said
    } cases[] = {
        {"no archive", [](const std::filesystem::path&) {}, nullptr},
        {"first byte flipped",
         [&](const std::filesystem::path& at) {
             std::vector<uint8_t> bytes = sound;
             bytes[0] ^= 0xFF;
             WriteFile(at, bytes);
         },
         "no archive header under the key"},
        {"made with another key", [&](const std::filesystem::path& at) { WriteFile(at, Build(MediaTree(), other_key)); },
         "no archive header under the key"},
        {"cut inside the header",
         [&](const std::filesystem::path& at) { WriteFile(at, std::vector<uint8_t>(sound.begin(), sound.begin() + 5)); },
         "cut short"},
        {"cut inside the tables",
         [&](const std::filesystem::path& at) { WriteFile(at, std::vector<uint8_t>(sound.begin(), sound.end() - 9)); },
         "past the end of the file"},
        {"a folder of that name", [](const std::filesystem::path& at) { std::filesystem::create_directories(at); },
         "not a plain file"},
    };
    int index = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        logged.clear();
        const std::string folder = "case" + std::to_string(index++);
        c.make(dir_.path() / folder / "media.K-VA");
        WriteFile(dir_.path() / folder / "media" / "image" / "logo.png", std::string("LOOSE"));
        const std::string path = folder + "/media/image/logo.png";
        // The loose file is served, as where no archive is.
        EXPECT_EQ(ReadAll(path.c_str()), "LOOSE");
        EXPECT_EQ(ReadAll(path.c_str()), "LOOSE");
        if (!c.why) {
            EXPECT_TRUE(logged.empty()) << logged.front();
            continue;
        }
        ASSERT_EQ(logged.size(), 1u);
        const std::string archive = (dir_.path() / folder / "media.K-VA").string();
        EXPECT_EQ(logged[0].rfind("archive " + archive + " did not mount: ", 0), 0u) << logged[0];
        EXPECT_NE(logged[0].find(c.why), std::string::npos) << logged[0];
    }
    SetArchiveErrorLog(nullptr);
}

TEST(ArchiveLayer, LifeCycleAndErrorLog) {
    // open starts the layer on its own; start twice or stop twice fails.
    StopArchiveLayer();
    EXPECT_EQ(StopArchiveLayer(), -1);
    EXPECT_EQ(StartArchiveLayer(), 0);
    EXPECT_EQ(StartArchiveLayer(), -1);
    EXPECT_EQ(StopArchiveLayer(), 0);
    TempDir dir;
    WriteFile(dir.path() / "f.txt", std::string("F"));
    const FileHandle h = ArchiveFileOps().open("f.txt", 0, 0, 0);
    EXPECT_NE(h, 0u);
    EXPECT_TRUE(ArchiveLayerStarted());
    ArchiveFileOps().close(h);

    static std::string logged;
    SetArchiveErrorLog([](const char* message) { logged += message; });
    WriteArchiveErrorLog("x\n");
    SetArchiveErrorLog(nullptr);
    WriteArchiveErrorLog("y\n");  // no hook: nowhere
    EXPECT_EQ(logged, "x\n");
}

}  // namespace
