// Archives built in memory, read back through the archive layer: every
// version, stored and compressed contents, name records, refused names,
// determinism and keys.
#include "tools/kva/writer/archive_writer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>

#include "archive/archive.h"
#include "archive/file_ops.h"
#include "tests/kva/temp_folder.h"
#include "tools/kva/writer/archive_names.h"

namespace {

using Bytes = std::vector<uint8_t>;
using kva::PackEntry;

// The creation time is one tick before the written time, so a reader that swaps the two fields
// fails the time checks in EveryVersion.
PackEntry File(std::string name, Bytes contents, uint64_t time = 133000000000000000ull) {
    PackEntry e;
    e.name = std::move(name);
    e.contents = std::move(contents);
    e.created = time - 1;
    e.written = time;
    return e;
}

// A folder carries one time for both fields, earlier than the default time of File. The root of a
// tree is a Folder with an empty name.
PackEntry Folder(std::string name, std::vector<PackEntry> children) {
    PackEntry e;
    e.name = std::move(name);
    e.is_directory = true;
    e.children = std::move(children);
    e.written = e.created = 132000000000000000ull;
    return e;
}

// Appends whole 30-byte lines until the size is reached, then cuts the last one: Text(40) builds
// 60 bytes and keeps 40. Equal sizes give equal bytes, and a shorter text is the beginning of a
// longer one.
Bytes Text(size_t size) {
    Bytes b;
    while (b.size() < size) {
        const char* line = "block paddle ball score combo\n";
        b.insert(b.end(), line, line + strlen(line));
    }
    b.resize(size);
    return b;
}

// The seed is fixed, so two calls of one size return the same bytes. FilesStoredAlikeShareOneCopy
// relies on this to make its duplicate noise files.
Bytes Noise(size_t size) {
    std::mt19937 rng(5);
    Bytes b(size);
    for (auto& x : b) x = static_cast<uint8_t>(rng());
    return b;
}

// A small tree with what matters: nesting, an empty file, an empty folder,
// compressible and incompressible contents, a file and folder of one name.
PackEntry SampleTree() {
    return Folder("", {
        File("readme.txt", Text(5000)),
        Folder("image", {File("logo.png", Noise(3000)), File("Title.PNG", Text(700))}),
        Folder("empty", {}),
        File("zero.bin", {}),
        Folder("sound", {Folder("se", {File("hit.wav", Text(10000))})}),
        File("data", Text(40)),
        Folder("data", {File("x", {'x'})}),
    });
}

// Every file of a tree with its path inside the archive.
void Files(const PackEntry& folder, const std::string& prefix, std::vector<std::pair<std::string, Bytes>>& out) {
    // Walks depth first and appends to `out` without clearing it. The name of the folder passed in
    // is left out, so paths start below the root, and an empty folder contributes nothing.
    for (const PackEntry& child : folder.children) {
        if (child.is_directory) {
            Files(child, prefix + child.name + "/", out);
        } else {
            out.emplace_back(prefix + child.name, child.contents);
        }
    }
}

// Takes the size from the position after seeking to the end, then rewinds and reads everything as
// one element, so a full read returns 1. A failed open returns the five bytes "?none", so that a
// file that cannot be opened does not pass for an empty one.
Bytes ReadThroughFileOps(const std::string& path) {
    const FileOps& ops = ArchiveFileOps();
    const FileHandle handle = ops.open(path.c_str(), 0, 0, 0);
    if (handle == 0) return Bytes{'?', 'n', 'o', 'n', 'e'};
    ops.seek(handle, 0, 2);
    Bytes bytes(static_cast<size_t>(ops.tell(handle)));
    ops.seek(handle, 0, 0);
    // With no bytes there is no element to read, and data() of an empty vector may be null.
    if (!bytes.empty()) {
        EXPECT_EQ(ops.read(bytes.data(), bytes.size(), 1, handle), 1) << path;
    }
    ops.close(handle);
    return bytes;
}

// One run of EveryVersion: the format version to write, and whether compression is switched off.
struct VersionCase {
    uint16_t version;
    bool store_only;
};

class EveryVersion : public ::testing::TestWithParam<VersionCase> {};

// Written as "media.K-VA" beside where `media` would be, then every file is
// opened through the archive-aware file operations as the game opens it.
TEST_P(EveryVersion, EveryFileReadsBackThroughTheFileOperations) {
    const VersionCase c = GetParam();
    TempFolder temp;
    kva::PackOptions options;
    options.version = c.version;
    options.store_only = c.store_only;
    options.key = DeriveKey("r4mzq2wh");
    const PackEntry tree = SampleTree();
    WriteFile(temp / "media.K-VA", kva::BuildArchive(tree, options));

    // These settings name no particular archive, so they have to be in place before the first open
    // below. The key string must be the one options.key was derived from.
    SetArchiveKeyString("r4mzq2wh");
    SetArchiveExtension("K-VA");
    std::vector<std::pair<std::string, Bytes>> files;
    Files(tree, "", files);
    for (const auto& [path, contents] : files) {
        EXPECT_TRUE(ReadThroughFileOps(temp / ("media/" + path)) == contents) << path;
    }

    // Compressed where smaller, from version 2 on and unless told to store.
    Bytes image = ReadFile(temp / "media.K-VA");
    Archive archive;
    // Mounting works on the buffer itself: its contents are unscrambled in place until
    // UnmountArchive puts them back. `image` therefore has to be writable and outlive `archive`.
    ASSERT_EQ(MountArchiveImage(archive, image.data(), image.size(), "r4mzq2wh"), 0);
    EXPECT_EQ(archive.version, c.version);
    EXPECT_EQ(archive.code_page, c.version == 4 ? 932u : 0u);
    FileRecord record;
    // Version 1 gives false whatever store_only says, version 2 gives true, and version 4 with
    // store_only gives false.
    const bool may_pack = c.version >= 2 && !c.store_only;
    // The tree has "sound/se/hit.wav"; finding it in capitals with backslashes shows that lookups
    // ignore letter case and take the backslash as separator.
    ASSERT_TRUE(FindFileRecord(archive, "SOUND\\SE\\HIT.WAV", record));
    EXPECT_EQ(record.IsPacked(), may_pack);
    // data_size is the size after expanding, so it stays 10000 whether or not the record is
    // packed.
    EXPECT_EQ(record.data_size, 10000u);
    EXPECT_EQ(record.written, 133000000000000000ull);
    EXPECT_EQ(record.created, 133000000000000000ull - 1);
    ASSERT_TRUE(FindFileRecord(archive, "image\\logo.png", record));
    EXPECT_FALSE(record.IsPacked()) << "noise does not shrink, so it is stored";
    ASSERT_TRUE(FindFileRecord(archive, "zero.bin", record));
    // A compressed block starts with a head, so it can never be smaller than an empty file.
    EXPECT_FALSE(record.IsPacked());
    EXPECT_EQ(record.data_size, 0u);
    UnmountArchive(archive);
}

// Versions 0 to 4 run with compression allowed. Store-only is repeated just for versions 2 and 4,
// since versions 0 and 1 expect stored files either way.
INSTANTIATE_TEST_SUITE_P(Versions, EveryVersion,
                         ::testing::Values(VersionCase{0, false}, VersionCase{1, false}, VersionCase{2, false},
                                           VersionCase{3, false}, VersionCase{4, false}, VersionCase{2, true},
                                           VersionCase{4, true}));

// Name records: unit count, parity, upper-cased key name padded with zeros,
// then the name as written; records of a folder sorted by name bytes.
TEST(ArchiveWriterNames, RecordsAndOrder) {
    // `units` counts groups of four key bytes and leaves room for at least one closing zero, which
    // makes it length / 4 + 1: three bytes take 1 unit, four take 2, six take 2 and eight take 3.
    struct Case {
        std::string name;
        uint16_t units;
        std::string key;
    } cases[] = {
        {"abc", 1, "ABC"},
        {"abcd", 2, "ABCD"},
        {"Ab.txt", 2, "AB.TXT"},
        {"abcdefgh", 3, "ABCDEFGH"},
        {"\x82\x61z", 1, "\x82\x61Z"},  // the trail byte 'a' of a two-byte character stays
    };
    std::vector<PackEntry> children;
    for (const Case& c : cases) children.push_back(File(c.name, {1, 2, 3}));
    // Hands the writer an order that is not sorted, so the ascending order checked below has to
    // come from the writer.
    std::reverse(children.begin(), children.end());
    kva::PackOptions options;
    Bytes image = kva::BuildArchive(Folder("", children), options);
    Archive archive;
    ASSERT_EQ(MountArchiveImage(archive, image.data(), image.size(), TESSEL_ARCHIVE_KEY_STRING), 0);
    ASSERT_EQ(DirectoryRecordCount(archive, RootDirectory), std::size(cases));
    // Starting from the empty string, the strict comparison also fails on an empty or repeated
    // name. std::string compares chars as unsigned, so the name starting with 0x82 belongs after
    // the ASCII ones.
    std::string previous;
    for (uint32_t i = 0; i < std::size(cases); ++i) {
        const FileRecord record = ReadFileRecord(archive, RecordAt(archive, DirectoryFirstRecord(archive, RootDirectory), i));
        const std::string written = WrittenNameOf(archive, record);
        EXPECT_LT(previous, written);
        previous = written;
        const Case& c = *std::find_if(std::begin(cases), std::end(cases), [&](const Case& k) { return k.name == written; });
        // Layout of the record: two bytes of unit count, two bytes of parity, then units * 4 bytes
        // of key name.
        const uint8_t* head = archive.name_table + record.name_offset;
        EXPECT_EQ(archive_format::ReadU16(head), c.units) << c.name;
        // The parity is the 16-bit sum of the key bytes, 65 + 66 + 67 = 198 for "ABC". Without the
        // cast to uint8_t, 0x82 would count as negative where char is signed.
        uint16_t parity = 0;
        for (char ch : c.key) parity = static_cast<uint16_t>(parity + static_cast<uint8_t>(ch));
        EXPECT_EQ(archive_format::ReadU16(head + 2), parity) << c.name;
        EXPECT_EQ(memcmp(head + 4, c.key.c_str(), c.key.size()), 0) << c.name;
        // For "ABC" this checks the single byte 3, for "ABCD" the whole second unit, bytes 4 to 7.
        for (size_t k = c.key.size(); k < c.units * 4u; ++k) EXPECT_EQ(head[4 + k], 0) << c.name;
    }
    UnmountArchive(archive);
}

TEST(ArchiveWriterNames, WhatEachCodePageCanWrite) {
    // `shown` is the name as the error message spells it: bytes outside ASCII as \xNN, a backslash
    // doubled, printable bytes unchanged. That is why the trail byte 0x65 appears as "e". It is
    // not used for writable names.
    struct Case {
        std::string name;
        uint16_t version;
        uint32_t code_page;
        bool writable;
        std::string shown;  // in the message that refuses it
    } cases[] = {
        {"logo.png", 4, 932, true, ""},
        {"\x83\x65\x83\x58\x83\x67.txt", 4, 932, true, ""},  // katakana in Shift-JIS
        {"\x95\x5C", 4, 932, true, ""},                       // a trail byte that looks like '\'
        {"\xB1\xB2", 4, 932, true, ""},                       // half-width katakana
        {"\xE3\x81\x82", 4, 932, false, R"(\xE3\x81\x82)"},   // UTF-8: a lead byte left without its pair
        {"\x80x", 4, 932, false, R"(\x80x)"},
        {"a\xFD", 4, 932, false, R"(a\xFD)"},
        {"\x82\x20", 4, 932, false, R"(\x82 )"},               // impossible trail byte
        {"\xB0\xA1", 4, 936, true, ""},
        {"\xB0", 4, 949, false, R"(\xB0)"},
        {"caf\xE9", 4, 1252, false, R"(caf\xE9)"},  // a page without a two-byte rule keeps to ASCII
        {"\x83\x65", 3, 932, false, R"(\x83e)"},    // no code page below version 4
        {"plain", 0, 0, true, ""},
        {"a\\b", 4, 932, false, R"(a\\b)"},
        {"", 4, 932, false, ""},
        {".", 4, 932, false, "."},
        {"..", 4, 932, false, ".."},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(kva::NameProblem(c.name, c.version, c.code_page).empty(), c.writable) << c.name;
        kva::PackOptions options;
        options.version = c.version;
        options.code_page = c.code_page;
        // The file sits one folder down, so the message has to give the path inside the archive
        // and not just the name.
        const PackEntry tree = Folder("", {Folder("sub", {File(c.name, {1})})});
        if (c.writable) {
            EXPECT_NO_THROW(kva::BuildArchive(tree, options)) << c.name;
        } else {
            try {
                kva::BuildArchive(tree, options);
                // Reached only when nothing was thrown. An exception of another type is not caught
                // below and fails the test as well.
                ADD_FAILURE() << "packed " << c.name;
            } catch (const kva::PackError& error) {
                EXPECT_NE(std::string(error.what()).find("\"sub/" + c.shown + "\""), std::string::npos) << error.what();
            }
        }
    }
}

TEST(ArchiveWriterNames, NamesOnlyLetterCaseTellsApartAreRefused) {
    // Both names become the key name "A.TXT", so a lookup could not tell the two files apart. The
    // next line holds folders to the same rule.
    EXPECT_THROW(kva::BuildArchive(Folder("", {File("a.txt", {}), File("A.TXT", {})}), {}), kva::PackError);
    EXPECT_THROW(kva::BuildArchive(Folder("", {Folder("Sub", {}), Folder("sub", {})}), {}), kva::PackError);
    // A file and a folder of one name are told apart by lookups.
    EXPECT_NO_THROW(kva::BuildArchive(Folder("", {File("sub", {}), Folder("SUB", {})}), {}));
}

TEST(ArchiveWriter, SameTreeSameBytesWhateverTheOrderGiven) {
    PackEntry tree = SampleTree();
    const Bytes first = kva::BuildArchive(tree, {});
    // Also swaps the file and the folder that are both called "data", so their order in the
    // archive cannot depend on which was given first.
    std::reverse(tree.children.begin(), tree.children.end());
    std::reverse(tree.children[2].children.begin(), tree.children[2].children.end());
    EXPECT_TRUE(kva::BuildArchive(tree, {}) == first);
}

TEST(ArchiveWriter, MountsOnlyWithItsOwnKey) {
    // "other" and "otherother" both come to "otherotherot" when repeated over twelve bytes, so
    // either one opens what the other wrote.
    struct Case {
        const char* written_with;  // nullptr: no key string
        const char* mounted_with;
        bool mounts;
    } cases[] = {
        {"other", "other", true},
        {"other", "otherother", true},  // the same twelve key bytes
        {"other", "r4mzq2wh", false},
        {nullptr, nullptr, true},
        {nullptr, "", true},
        {nullptr, "other", false},
    };
    for (const Case& c : cases) {
        kva::PackOptions options;
        options.key = DeriveKey(c.written_with);
        Bytes image = kva::BuildArchive(SampleTree(), options);
        // Kept to show that the buffer comes back byte for byte after unmounting, and that a
        // refused mount leaves it unchanged too. UnmountArchive is called in both cases.
        const Bytes before = image;
        Archive archive;
        EXPECT_EQ(MountArchiveImage(archive, image.data(), image.size(), c.mounted_with) == 0, c.mounts)
            << (c.written_with ? c.written_with : "(none)") << " / " << (c.mounted_with ? c.mounted_with : "(none)");
        UnmountArchive(archive);
        EXPECT_TRUE(image == before);
    }
}

// Files stored alike, compressed or not, share one copy of their bytes;
// files of the same size with other bytes, and empty files, keep their own.
TEST(ArchiveWriter, FilesStoredAlikeShareOneCopy) {
    // One flipped bit in the middle leaves the size and the first half equal, so sharing decided
    // by size or by the opening bytes would wrongly merge b.txt with a.txt.
    Bytes other = Text(5000);
    other[2500] ^= 1;
    const PackEntry tree = Folder("", {
        File("a.txt", Text(5000)), File("b.txt", other), File("noise.bin", Noise(3000)), File("e1", {}),
        Folder("copies", {File("a again.txt", Text(5000)), File("noise again.bin", Noise(3000)), File("e2", {})}),
    });
    // The same distinct contents without the duplicates. The 400 bytes allowed below are for the
    // five extra entries and their names; a second copy of the noise alone would add 3000.
    const PackEntry without_copies = Folder("", {File("a.txt", Text(5000)), File("b.txt", other),
                                                 File("noise.bin", Noise(3000))});
    for (bool store_only : {false, true}) {
        kva::PackOptions options;
        options.store_only = store_only;
        Bytes image = kva::BuildArchive(tree, options);
        const Bytes single = kva::BuildArchive(without_copies, options);
        EXPECT_LT(image.size(), single.size() + 400) << "the copies added their bytes again";

        Archive archive;
        ASSERT_EQ(MountArchiveImage(archive, image.data(), image.size(), TESSEL_ARCHIVE_KEY_STRING), 0);
        // Uses EXPECT_TRUE because the ASSERT macros return without a value, which a lambda
        // returning an offset cannot do. It reads `archive` by reference, so it may be called only
        // while the archive is mounted.
        auto offset_of = [&](const char* path) {
            FileRecord record{};
            EXPECT_TRUE(FindFileRecord(archive, path, record)) << path;
            return record.data_offset;
        };
        EXPECT_EQ(offset_of("copies\\a again.txt"), offset_of("a.txt"));
        EXPECT_EQ(offset_of("copies\\noise again.bin"), offset_of("noise.bin"));
        EXPECT_NE(offset_of("b.txt"), offset_of("a.txt"));
        // Has to come before the image is written to disk below, because the buffer is unscrambled
        // while mounted and the file must hold it as BuildArchive made it.
        UnmountArchive(archive);

        TempFolder temp;
        WriteFile(temp / "media.K-VA", image);
        // Set again because an earlier test in the same process may have left a different key
        // string.
        SetArchiveKeyString(TESSEL_ARCHIVE_KEY_STRING);
        SetArchiveExtension("K-VA");
        std::vector<std::pair<std::string, Bytes>> files;
        Files(tree, "", files);
        for (const auto& [path, contents] : files)
            EXPECT_TRUE(ReadThroughFileOps(temp / ("media/" + path)) == contents) << path << ", store " << store_only;
    }
}

// However many threads compress the pieces of a large file at once, its block
// in the archive is the one CompressBlock makes on its own.
TEST(ArchiveWriter, LargeFileBlockIsTheSameOnAnyNumberOfThreads) {
    // Two whole pieces and a short third. The noise goes to the start, across the first border,
    // and to the end, where 200000 bytes are more than the last 12345 and so cross the second
    // border too.
    Bytes large = Text(kva::PieceSize * 2 + 12345);
    const Bytes noise = Noise(200000);
    for (size_t at : {size_t{0}, kva::PieceSize - 1000, large.size() - noise.size()})
        std::copy(noise.begin(), noise.end(), large.begin() + static_cast<ptrdiff_t>(at));
    // The options below leave the level alone, so the block to compare with is made at the default
    // level.
    const Bytes expected = kva::CompressBlock(large, kva::DefaultLevel);
    // Covers a single thread, fewer threads than the three pieces, and more threads than pieces.
    for (int threads : {1, 2, 7}) {
        kva::PackOptions options;
        options.threads = threads;
        const PackEntry tree = Folder("", {File("a.txt", Text(300)), File("large.bin", large), File("z.bin", Noise(5000))});
        Bytes image = kva::BuildArchive(tree, options);
        Archive archive;
        ASSERT_EQ(MountArchiveImage(archive, image.data(), image.size(), TESSEL_ARCHIVE_KEY_STRING), 0);
        FileRecord record{};
        ASSERT_TRUE(FindFileRecord(archive, "large.bin", record));
        // The comparison below needs a compressed block; for a stored file the bytes at this
        // offset would be the plain contents.
        ASSERT_TRUE(record.IsPacked());
        // Unscrambled while mounted.
        const uint8_t* block = image.data() + archive.data_start + record.data_offset;
        EXPECT_TRUE(Bytes(block, block + record.packed_size) == expected) << threads << " threads";
        UnmountArchive(archive);
    }
}

}  // namespace
