// Mounting and lookup: name records, letter case and two-byte characters,
// versions, keys, memory images, and damaged archives.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "archive/archive.h"
#include "archive/archive_format.h"
#include "tests/archive/test_archive_writer.h"

namespace {

using namespace testarchive;
using namespace archive_format;

// A mounted memory image that is unmounted (and so restored) at the end.
struct Mounted {
    // Members are initialised in the order declared, and result is set by a mount that uses both
    // image and archive. Moving result above them would mount an archive and a buffer that do not
    // exist yet.
    std::vector<uint8_t> image;
    Archive archive;
    int result;
    Mounted(std::vector<uint8_t> bytes, const char* key_string)
        : image(std::move(bytes)), result(MountArchiveImage(archive, image.data(), image.size(), key_string)) {}
    // Runs while image is still alive, which the restoring needs. It also runs after a refused
    // mount, where UnmountArchive has nothing to do.
    ~Mounted() { UnmountArchive(archive); }
    std::string Contents(const char* path) {
        FileRecord r;
        if (!FindFileRecord(archive, path, r)) return "<none>";
        return std::string(reinterpret_cast<const char*>(image.data()) + archive.data_start + r.data_offset, r.data_size);
    }
};

// Checks the form in which a path component is compared with the stored names: upper-cased, cut at
// the first separator and padded with zeros.
TEST(SearchName, UnitsAndParity) {
    struct Case {
        const char* text;
        // Units of four bytes, length / 4 + 1, so that at least one zero follows the name: 3 bytes
        // need 1 unit, 4 bytes need 2, 8 bytes need 3.
        uint16_t units;
        // The sum of the bytes after upper-casing, kept in 16 bits. Both bytes of a two-byte
        // character are added unchanged.
        uint16_t parity;
        size_t length;
    } cases[] = {
        {"", 1, 0, 0},
        {"abc", 1, 'A' + 'B' + 'C', 3},
        {"ABCD", 2, 'A' + 'B' + 'C' + 'D', 4},  // four bytes and four zeros
        {"abcdefg", 2, 'A' + 'B' + 'C' + 'D' + 'E' + 'F' + 'G', 7},
        {"ABCDEFGH", 3, 'A' + 'B' + 'C' + 'D' + 'E' + 'F' + 'G' + 'H', 8},
        {"ab\\cd", 1, 'A' + 'B', 2},       // stops at a separator
        {"x/y", 1, 'X', 1},
        {"\x95\x5C" "a", 1, 0x95 + 0x5C + 'A', 3},  // 0x5C inside a two-byte character is no separator
        {"\x82\x61", 1, 0x82 + 0x61, 2},            // nor is its second byte a letter to upper-case
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        SearchName name;
        ASSERT_TRUE(MakeSearchName(NameCharset::ShiftJis, c.text, name));
        EXPECT_EQ(name.units, c.units);
        EXPECT_EQ(name.parity, c.parity);
        EXPECT_EQ(name.length, c.length);
        // The padding has to be zero up to the last unit. For "ABCD" these are bytes 4 to 7.
        for (size_t i = name.length; i < name.units * 4u; ++i) EXPECT_EQ(name.name[i], 0) << i;
    }
    // Parity wraps at 65536, and names beyond 1023 bytes are refused.
    SearchName name;
    // 300 times 0xFF is 76500, which leaves 10964 after the wrap at 65536.
    const std::string long_name(300, '\xFF');
    ASSERT_TRUE(MakeSearchName(NameCharset::Default, long_name.c_str(), name));
    EXPECT_EQ(name.parity, static_cast<uint16_t>(300 * 0xFF));
    EXPECT_FALSE(MakeSearchName(NameCharset::Default, std::string(1024, 'a').c_str(), name));
}

// The damage cases below address root records 0, 1 and 2 as Readme.TXT, Image and SAME, so these
// must stay first and in this order. SAME and same differ only in case and type, which shows
// whether a lookup minds the type. One two-byte name has a backslash as its second byte, the other
// a lower-case letter. The literal is split before "a" because the hex escape would otherwise take
// that letter in as another digit.
Node SampleTree() {
    return Dir("", {
                       File("Readme.TXT", "root file"),
                       Dir("Image", {File("logo.png", "LOGO"), File("Title.png", "TITLE")}),
                       Dir("SAME", {File("inner", "in the directory")}),
                       File("same", "the file"),
                       Dir("\x95\x5C" "a", {File("deep", "two-byte folder")}),
                       File("\x82\x61", "two-byte file"),
                   });
}

TEST(FindFileRecord, PathsThroughTheTree) {
    // Each of these versions must give the same answers for the same tree; version 5 is refused in
    // a later test.
    for (uint16_t version : {0, 1, 2, 3, 4}) {
        SCOPED_TRACE("version " + std::to_string(version));
        Options options;
        options.version = version;
        Mounted m(Build(SampleTree(), options), nullptr);
        ASSERT_EQ(m.result, 0);
        // The two-byte file guards against upper-casing single bytes: 0x61 would become 0x41, and
        // the path with 0x41 would then wrongly find it. "same" finds the file although the
        // directory of that name comes first, while "same\\inner" needs the directory.
        struct Case {
            const char* path;
            const char* expected;
        } cases[] = {
            {"README.TXT", "root file"},
            {"readme.txt", "root file"},
            {"image\\LOGO.PNG", "LOGO"},
            {"IMAGE/title.png", "TITLE"},
            {"\\IMAGE\\LOGO.PNG", "LOGO"},  // a leading separator starts at the root
            {"/image/logo.png", "LOGO"},
            {"same", "the file"},          // file lookups skip the directory
            {"same\\inner", "in the directory"},
            {"IMAGE", "<none>"},           // a directory is no file
            {"IMAGE\\", "<none>"},
            {"image\\logo.png\\x", "<none>"},  // a file in the middle of a path
            {"image\\logo.png\\", "LOGO"},      // one trailing separator ends the walk
            {"image\\logo.png\\\\", "<none>"},
            {"nothing\\logo.png", "<none>"},
            {"\x95\x5C" "A\\DEEP", "two-byte folder"},
            {"\x82\x61", "two-byte file"},
            {"\x82\x41", "<none>"},        // differs in the second byte of a two-byte character
            {"", "<none>"},
        };
        for (const auto& c : cases) EXPECT_EQ(m.Contents(c.path), c.expected) << c.path;
    }
}

// One cursor is carried through all the steps, so each expectation depends on where the step
// before left it.
TEST(ChangeDirectory, DotsAndRoot) {
    Mounted m(Build(SampleTree(), Options{}), nullptr);
    ASSERT_EQ(m.result, 0);
    DirectoryCursor cursor = RootDirectory;
    EXPECT_EQ(ChangeDirectory(m.archive, cursor, ".."), -1);  // no parent at the root
    EXPECT_EQ(cursor, RootDirectory);
    // An assertion, because the position reached here is what later steps are compared with.
    ASSERT_EQ(ChangeDirectory(m.archive, cursor, "image"), 0);
    const DirectoryCursor image = cursor;
    EXPECT_NE(image, RootDirectory);
    EXPECT_EQ(ChangeDirectory(m.archive, cursor, "."), 0);
    EXPECT_EQ(cursor, image);
    // The walk fails at its first name, so the cursor has not moved.
    EXPECT_EQ(ChangeDirectory(m.archive, cursor, "logo.png"), -1);  // a file
    EXPECT_EQ(cursor, image);
    EXPECT_EQ(ChangeDirectory(m.archive, cursor, ".."), 0);
    EXPECT_EQ(cursor, RootDirectory);
    // A file of the same name in other case also lies in the root; the walk must take the
    // directory.
    EXPECT_EQ(ChangeDirectory(m.archive, cursor, "SAME"), 0);
    // A separator alone leads back to the root from any depth, here from SAME.
    EXPECT_EQ(ChangeDirectory(m.archive, cursor, "\\"), 0);
    EXPECT_EQ(cursor, RootDirectory);
    DirectoryStop stop;
    EXPECT_EQ(ChangeDirectory(m.archive, cursor, "image\\nope\\more", &stop), -1);
    // A failed walk is not rolled back: "image" was entered before "nope" failed. Callers who need
    // the old position must keep a copy of the cursor.
    EXPECT_EQ(cursor, image);  // stays in the last directory reached
    // The offset just behind the name that failed: 5 for "image", 1 for the separator and 4 for
    // "nope".
    EXPECT_EQ(stop.end, 10u);
}

// Sets how an archive was built against the key string it is mounted with. The fallback archives
// must open with a key string and without one, so mounting has to try more than the key made from
// its argument.
TEST(MountArchive, KeysAndVersions) {
    struct Case {
        const char* what;
        // Filled by position: version, code page, key string, key choice. Code page 932 is
        // Shift-JIS.
        Options options;
        const char* mount_key;
        bool mounts;
    } cases[] = {
        {"derived key", {4, 932, "r4mzq2wh", KeyChoice::Derived}, "r4mzq2wh", true},
        {"wrong key string", {4, 932, "r4mzq2wh", KeyChoice::Derived}, "other", false},
        {"no key string archive, key set", {4, 932, nullptr, KeyChoice::Derived}, "r4mzq2wh", false},
        {"no key string archive, empty key", {4, 932, nullptr, KeyChoice::Derived}, "", true},
        {"fallback, key set", {4, 932, nullptr, KeyChoice::Fallback}, "r4mzq2wh", true},
        {"fallback, no key", {4, 932, nullptr, KeyChoice::Fallback}, nullptr, true},
        {"version 1", {1, 0, nullptr, KeyChoice::Derived}, nullptr, true},
        {"version 5", {5, 0, nullptr, KeyChoice::Derived}, nullptr, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Kept apart from the mounted copy, because mounting changes an image in place and the
        // refused cases are compared with these bytes.
        const std::vector<uint8_t> original = Build(SampleTree(), c.options);
        {
            Mounted m(original, c.mount_key);
            EXPECT_EQ(m.result == 0, c.mounts);
            if (c.mounts) {
                EXPECT_EQ(m.Contents("image\\logo.png"), "LOGO");
                // The expected key comes from the build options and not from mount_key. In the
                // case "fallback, key set" the two differ, and keeping the key of the argument
                // would garble later reads.
                EXPECT_EQ(m.archive.key, KeyOf(c.options));  // later reads use the key that worked
                // The archive uses the buffer it was given and makes no copy.
                EXPECT_EQ(ImageOf(m.archive), m.image.data());
            } else {
                // Trying a key must leave no trace, whichever key was tried last.
                EXPECT_EQ(m.image, original);  // a refused image is left as it was
            }
        }
        // From a file as well.
        TempDir dir;
        WriteFile(dir.path() / "a.dxa", original);
        Archive archive;
        EXPECT_EQ(MountArchive(archive, "a.dxa", c.mount_key) == 0, c.mounts);
        if (c.mounts) {
            FileRecord r;
            EXPECT_TRUE(FindFileRecord(archive, "IMAGE\\TITLE.PNG", r));
            // "TITLE" has five bytes.
            EXPECT_EQ(r.data_size, 5u);
            // An archive mounted from a file has no image in memory, so null tells the two kinds
            // apart.
            EXPECT_EQ(ImageOf(archive), nullptr);
            // Mounting over a mounted archive is refused; it has to be unmounted first.
            EXPECT_EQ(MountArchive(archive, "a.dxa", c.mount_key), -1);  // already mounted
        }
        UnmountArchive(archive);
    }
}

// The caller owns the buffer and must get it back as it was, so unmounting has to undo everything
// that mounting did to it.
TEST(MountArchiveImage, ImageIsRestoredByteForByte) {
    Options options;
    options.key_string = "abc";
    std::vector<uint8_t> image = Build(SampleTree(), options);
    const std::vector<uint8_t> original = image;
    Archive archive;
    ASSERT_EQ(MountArchiveImage(archive, image.data(), image.size(), "abc"), 0);
    EXPECT_NE(image, original);  // held unscrambled while mounted
    uint64_t offset = 0;
    uint32_t size = 0;
    ASSERT_EQ(LocateEntry(archive, "Image\\Logo.png", offset, size), 0);
    // LocateEntry counts from the start of the image, so data_start is not added here as it is in
    // Mounted::Contents.
    EXPECT_EQ(std::string(reinterpret_cast<char*>(image.data()) + offset, size), "LOGO");
    EXPECT_EQ(LocateEntry(archive, "Image\\none.png", offset, size), -1);
    EXPECT_EQ(UnmountArchive(archive), 0);
    EXPECT_EQ(image, original);
    EXPECT_EQ(UnmountArchive(archive), 0);  // nothing mounted: nothing happens
    // Scrambling once more in the second call would change the restored bytes again.
    EXPECT_EQ(image, original);
}

// Damages one field of an otherwise sound archive.
struct Damage {
    const char* what;
    // A plain function pointer, so the lambdas below cannot capture anything. What they need about
    // the positions of the tables comes in through layout.
    void (*apply)(std::vector<uint8_t>& plain, const Layout& layout);
};

// Each case is built plain, damaged, and only then scrambled, so the damage arrives at the mount
// as exactly the value written. Both ways of mounting must refuse it.
TEST(MountArchive, DamagedTablesAreRefused) {
    const Damage damages[] = {
        {"cut inside the header", [](std::vector<uint8_t>& p, const Layout&) { p.resize(20); }},
        {"cut inside the table block", [](std::vector<uint8_t>& p, const Layout&) { p.resize(p.size() - 3); }},
        {"table block past the end",
         [](std::vector<uint8_t>& p, const Layout& l) { WriteU32(&p[HeaderTableSize], l.table_size + 100); }},
        {"file table outside the block",
         [](std::vector<uint8_t>& p, const Layout& l) { WriteU32(&p[HeaderFileTableOffset], l.table_size + 1); }},
        {"directory table outside the block",
         [](std::vector<uint8_t>& p, const Layout& l) { WriteU32(&p[HeaderDirTableOffset], l.table_size - 8); }},
        {"root record count too large",
         [](std::vector<uint8_t>& p, const Layout& l) {
             // The first directory record is the root. A million records cannot fit in the block,
             // so the count must be checked before the records are walked.
             WriteU32(&p[l.table_offset + l.dir_table_offset + DirRecordCount], 1000000);
         }},
        {"name offset outside the block",
         [](std::vector<uint8_t>& p, const Layout& l) {
             // An offset equal to the block's size is the first one outside it, so a check that
             // lets equality pass would fail here.
             WriteU32(&p[l.table_offset + l.file_table_offset + RecordNameOffset], l.table_size);
         }},
        {"name units past the block",
         [](std::vector<uint8_t>& p, const Layout& l) { WriteU16(&p[l.table_offset], 0xFFFF); }},
        {"key name without its zero byte",
         [](std::vector<uint8_t>& p, const Layout& l) {
             // "Readme.TXT" is the first name: 10 bytes, 3 units; fill the padding.
             p[l.table_offset + 4 + 10] = 'X';
             // Three units give the key name bytes 0 to 11. Both padding bytes must be filled, as
             // a zero left in either would still end the name inside its units.
             p[l.table_offset + 4 + 11] = 'X';
         }},
        {"subdirectory outside the directory table",
         [](std::vector<uint8_t>& p, const Layout& l) {
             // The second root record is the folder "Image".
             WriteU32(&p[l.table_offset + l.file_table_offset + FileRecordSize + RecordDataOffset], 0x7FFFFFF0);
         }},
        // The folders must form a tree, each record listed by one directory.
        {"a folder pointing back at the root",
         [](std::vector<uint8_t>& p, const Layout& l) {
             // For a folder, RecordDataOffset is an offset into the directory table, and 0 is the
             // root's own record. Following it would lead round in a circle.
             WriteU32(&p[l.table_offset + l.file_table_offset + FileRecordSize + RecordDataOffset], 0);
         }},
        {"two folders sharing one directory",
         [](std::vector<uint8_t>& p, const Layout& l) {
             // Root records 1 and 2 are the folders "Image" and "SAME".
             uint8_t* records = &p[l.table_offset + l.file_table_offset];
             // SAME now leads to the directory of Image, which would then have two folders above
             // it while its own directory has none.
             WriteU32(records + 2 * FileRecordSize + RecordDataOffset, ReadU32(records + FileRecordSize + RecordDataOffset));
         }},
        {"two directories sharing their records",
         [](std::vector<uint8_t>& p, const Layout& l) {
             uint8_t* records = &p[l.table_offset + l.file_table_offset];
             uint8_t* directories = &p[l.table_offset + l.dir_table_offset];
             // Offsets of directories count from the start of the directory table, not from the
             // block or the file.
             uint8_t* image = directories + ReadU32(records + FileRecordSize + RecordDataOffset);
             uint8_t* same = directories + ReadU32(records + 2 * FileRecordSize + RecordDataOffset);
             // The two directory records stay distinct here, so comparing directory offsets does
             // not find this. SAME has one record and would list logo.png a second time, while its
             // own file "inner" would be listed by nobody.
             WriteU32(same + DirFirstRecord, ReadU32(image + DirFirstRecord));
         }},
        {"parent outside the directory table",
         [](std::vector<uint8_t>& p, const Layout& l) {
             // This is the second directory record, not the root's. The tree has only four
             // directories, so 0x10000 lies far past their table.
             WriteU32(&p[l.table_offset + l.dir_table_offset + DirectoryRecordSize + DirParentOffset], 0x10000);
         }},
    };
    for (const auto& d : damages) {
        SCOPED_TRACE(d.what);
        Layout layout;
        std::vector<uint8_t> bytes = BuildPlain(SampleTree(), Options{}, &layout);
        d.apply(bytes, layout);
        // Must follow the damage. Writing plain values into scrambled bytes would turn into other
        // values when the mount unscrambles them.
        Scramble(bytes, Options{});
        // Taken after scrambling, since this is the form in which a refused image has to be left.
        const std::vector<uint8_t> original = bytes;
        {
            Mounted m(bytes, nullptr);
            EXPECT_EQ(m.result, -1);
            EXPECT_EQ(m.image, original);
        }
        TempDir dir;
        WriteFile(dir.path() / "bad.dxa", original);
        Archive archive;
        EXPECT_EQ(MountArchive(archive, "bad.dxa", nullptr), -1);
        // The failed mount must also leave the archive marked as unmounted, so there is nothing to
        // unmount here.
        EXPECT_FALSE(archive.mounted);
    }
}

}  // namespace
