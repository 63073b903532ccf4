// Listings inside archives, MatchPattern, and references held by listings.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "archive/archive_access.h"
#include "archive/archive_listing.h"
#include "tests/archive/test_archive_writer.h"

namespace {

using namespace testarchive;

// The names and most patterns are upper-case here, as this table tests wildcards and not letter
// case. An asterisk takes bytes up to the first place where the pattern's next character appears,
// and does not try a later one. For ".." against "*.*" the first asterisk takes nothing, the dot
// takes the first dot, and the last asterisk takes the second. A final asterisk has no such stop
// and takes dots too, so "*" matches "LOGO.PNG".
TEST(MatchPattern, Table) {
    struct Case {
        const char* name;
        const char* pattern;
        bool matches;
    } cases[] = {
        {"LOGO.PNG", "*", true},
        {"LOGO.PNG", "*.PNG", true},
        {"A.B.PNG", "*.PNG", false},  // the asterisk stops at the first dot
        {"LOGO.PNG", "LOGO.*", true},
        {"LOGO.PNG", "L?GO.PNG", true},
        {"LOGO.PNG", "LOGO.PN", false},
        {"LOGO.PN", "LOGO.PNG", false},
        {"LOGO.PNG", "**.PNG", true},
        {"", "*", true},
        {"", "", true},
        {"A", "", false},
        {"", "?", false},
        {"AB", "?", false},
        {"ABC", "A*C", true},
        {"ACBC", "A*C", false},  // first "C" is taken, then "BC" is left over
        {"\x82\x61X", "\x82\x61?", true},
        {"\x82\x62X", "\x82\x61?", false},
        {".", "*", true},
        {"..", "*.*", true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(MatchPattern(NameCharset::ShiftJis, c.name, c.pattern), c.matches) << c.name << " ~ " << c.pattern;
}

// The order of the children is the table order that the listings are compared with, so moving an
// entry here changes the expected names below.
Node Tree() {
    Node root = Dir("", {File("Readme.TXT", "r"), Dir("Image", {File("logo.png", "1234"), File("Title.PNG", "22"),
                                                                 File("a.b.png", "3"), Dir("Sub", {})}),
                         File("zeta.dat", "z")});
    // Child 0 is Readme.TXT. The value counts 100-nanosecond steps from 1601: 13348540800 seconds,
    // less the 11644473600 up to 1970, gives 1704067200.
    root.children[0].written = 133485408000000000ull;  // 2024-01-01 00:00:00 UTC
    return root;
}

// Collects a whole search as names, in the order they are found. A null search gives an empty
// list, so callers cannot tell a missing folder from a pattern without matches.
std::vector<std::string> List(const Archive& archive, const char* pattern, std::vector<FoundFile>* items = nullptr) {
    std::vector<std::string> names;
    FoundFile found;
    ArchiveFind* find = FindFirstInArchive(archive, pattern, &found);
    if (!find) return names;
    do {
        // Each FindNextInArchive call reuses found, so the name and the item are stored before the
        // loop condition runs.
        names.push_back(found.name);
        if (items) items->push_back(found);
    } while (FindNextInArchive(find, &found) == 0);
    EXPECT_EQ(FindNextInArchive(find, &found), -1);  // stays finished
    CloseArchiveFind(find);
    return names;
}

using Names = std::vector<std::string>;

TEST(FindFirstInArchive, ItemsInTableOrder) {
    std::vector<uint8_t> image = Build(Tree(), Options{});
    Archive archive;
    // The archive works on the bytes of image in place, so the vector must stay alive and keep its
    // size until UnmountArchive.
    ASSERT_EQ(MountArchiveImage(archive, image.data(), image.size(), nullptr), 0);
    struct Case {
        const char* pattern;
        Names expected;
    } cases[] = {
        {"*", {".", "Readme.TXT", "Image", "zeta.dat"}},  // the root has no ".."
        {"image\\*", {".", "..", "logo.png", "Title.PNG", "a.b.png", "Sub"}},
        {"IMAGE/*.png", {"logo.png", "Title.PNG"}},  // lower-case pattern, names as written
        {"\\image\\t*", {"Title.PNG"}},
        {"image\\sub\\*", {".", ".."}},
        {"*.none", {}},
        {"logo.png\\*", {}},  // a file is no directory
        {"nothing\\*", {}},
    };
    for (const auto& c : cases) EXPECT_EQ(List(archive, c.pattern), c.expected) << c.pattern;

    std::vector<FoundFile> items;
    List(archive, "*", &items);
    // An assertion, since the checks below index the items and a short list would be read past its
    // end.
    ASSERT_EQ(items.size(), 4u);
    EXPECT_EQ(items[0].is_directory, 1u);
    EXPECT_EQ(items[1].size, 1u);
    EXPECT_EQ(items[1].is_directory, 0u);
    // Time zones west of UTC still have 31 December 2023 at that moment, so either year is right.
    EXPECT_GE(items[1].written[0], 2023u);  // local time of 2024-01-01 00:00 UTC
    EXPECT_LE(items[1].written[0], 2024u);
    EXPECT_EQ(items[2].is_directory, 1u);

    // 300 characters are tried first as the item pattern and then as a folder name; both must end
    // as an empty listing.
    const std::string too_long(300, 'a');
    EXPECT_TRUE(List(archive, too_long.c_str()).empty());
    EXPECT_TRUE(List(archive, (too_long + "\\*").c_str()).empty());
    UnmountArchive(archive);
}

TEST(ArchiveListing, ThroughTheFileSetAndPurgedAfterAFailedListing) {
    TempDir dir;
    SetArchiveUse(1);
    // With this extension the folder name "media" in a path leads to the archive file media.K-VA.
    SetArchiveExtension("K-VA");
    SetArchiveKeyString(nullptr);
    WriteFile(dir.path() / "media.K-VA", Build(Tree(), Options{}));
    WriteFile(dir.path() / "loose" / "one.txt", std::string("1"));
    const FileOps& ops = ArchiveFileOps();

    FoundFile found;
    FindHandle h = ops.find_first("media\\image\\*.PNG", &found);
    ASSERT_NE(h, -1);
    // find_first already delivers the first match, so the list starts with it before find_next is
    // called.
    Names names{found.name};
    while (ops.find_next(h, &found) == 0) names.push_back(found.name);
    EXPECT_EQ(names, (Names{"logo.png", "Title.PNG"}));
    int slot;
    std::string inner;
    // A successful resolve takes a reference of its own, which has to be given back with
    // ReleaseArchive. The count goes from 2 to 1 there and to 0 with find_close.
    ASSERT_EQ(ResolveArchive("media\\x", slot, inner), Resolution::InArchive);
    EXPECT_EQ(ArchiveReferenceCount(slot), 2);  // the listing's and ours
    ReleaseArchive(slot);
    EXPECT_EQ(ops.find_close(h), 0);
    // Zero means the archive is still mounted but held by nobody; after the purge below the same
    // slot reports -1.
    EXPECT_EQ(ArchiveReferenceCount(slot), 0);

    // A failed listing releases its reference: the archive can be purged.
    EXPECT_EQ(ops.find_first("media\\readme.txt\\*", &found), -1);
    // The call before this one fails because a file stands where a folder is needed; this one
    // reaches a real folder and finds no match. Both ways out must drop the reference.
    EXPECT_EQ(ops.find_first("media\\image\\*.wav", &found), -1);
    EXPECT_EQ(ArchiveReferenceCount(slot), 0);
    const FileHandle file = ops.open("media\\image\\logo.png", 0, 0, 0);  // still found afterwards
    // Open reports failure as 0, unlike the searches, which use -1.
    EXPECT_NE(file, 0u);
    ops.close(file);
    PurgeUnreferencedArchives();
    EXPECT_EQ(ArchiveReferenceCount(slot), -1);

    // Folders without an archive are listed from disk.
    h = ops.find_first("loose\\*.TXT", &found);
    ASSERT_NE(h, -1);
    // The upper-case pattern matches the lower-case file on disk, and the name comes back as
    // written there.
    EXPECT_STREQ(found.name, "one.txt");
    EXPECT_EQ(ops.find_next(h, &found), -1);
    ops.find_close(h);
    // A folder name of 300 characters must end as a failed search and not as a handle.
    EXPECT_EQ(ops.find_first(("/" + std::string(300, 'p') + "\\*").c_str(), &found), -1);
}

}  // namespace
