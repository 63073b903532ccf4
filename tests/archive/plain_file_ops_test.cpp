// The plain file set: whole-element reads, the end flag, seeking, the game's
// backslash and letter-case paths, listings, and the settings.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "archive/file_ops.h"
#include "tests/archive/test_archive_writer.h"

namespace {

using testarchive::TempDir;
using testarchive::WriteFile;

TEST(PlainFileOps, WholeElementsEndFlagAndSeek) {
    TempDir dir;
    // Ten bytes do not divide into four-byte elements, which leaves a remainder of two for the
    // checks below.
    WriteFile(dir.path() / "ten.bin", std::string("0123456789"));
    const FileOps& ops = PlainFileOps();
    const FileHandle h = ops.open("ten.bin", 0, 1, 0);
    ASSERT_NE(h, 0u);
    char buffer[16] = {};
    EXPECT_EQ(ops.read(buffer, 1, 0, h), 0);  // asking for nothing is no read at the end
    EXPECT_EQ(ops.eof(h), 0);
    EXPECT_EQ(ops.read(buffer, 4, 3, h), 2);  // 8 of 10 bytes: whole elements only
    EXPECT_EQ(std::string(buffer, 8), "01234567");
    // The two leftover bytes are not consumed, so the position stops after the last whole element.
    EXPECT_EQ(ops.tell(h), 8);
    EXPECT_EQ(ops.eof(h), 0);
    // Two bytes remain but no element fits. The earlier short read still delivered something and
    // left the end flag down; this one delivers nothing and raises it.
    EXPECT_EQ(ops.read(buffer, 4, 3, h), 0);
    EXPECT_EQ(ops.eof(h), -1);
    EXPECT_EQ(ops.seek(h, 0, 2), 0);
    EXPECT_EQ(ops.eof(h), 0);  // a seek clears the end flag
    EXPECT_EQ(ops.tell(h), 10);
    // The origins follow fseek: 0 is the start, 1 the current position and 2 the end. Three back
    // from 10 is 7, so the next read finds 789.
    EXPECT_EQ(ops.seek(h, -3, 1), 0);
    EXPECT_EQ(ops.read(buffer, 1, 10, h), 3);
    EXPECT_EQ(std::string(buffer, 3), "789");
    // A position before the start and an unknown origin are both refused.
    EXPECT_EQ(ops.seek(h, -1, 0), -1);
    EXPECT_EQ(ops.seek(h, 0, 7), -1);
    // An element size of zero yields zero elements and must not lead to a division by it.
    EXPECT_EQ(ops.read(buffer, 0, 5, h), 0);
    EXPECT_EQ(ops.is_idle(h), 1);
    EXPECT_EQ(ops.close(h), 0);
    // A closed or never-issued handle.
    for (FileHandle bad : {h, 0u, 99999u, 0xF0000000u}) {
        // Zero is what a failed open returns, so callers may pass it on by mistake. A read gives
        // -1 here, which keeps a bad handle distinct from the 0 of a read at the end.
        EXPECT_EQ(ops.close(bad), -1);
        EXPECT_EQ(ops.tell(bad), -1);
        EXPECT_EQ(ops.seek(bad, 0, 0), -1);
        EXPECT_EQ(ops.read(buffer, 1, 1, bad), -1);
        EXPECT_EQ(ops.eof(bad), -1);
        EXPECT_EQ(ops.is_idle(bad), -1);
    }
}

TEST(PlainFileOps, BackslashesAndLetterCaseResolveOnDisk) {
    TempDir dir;
    WriteFile(dir.path() / "media" / "Image" / "logo.png", std::string("png"));
    // This pair needs a file system that tells letter case apart; elsewhere the second write would
    // replace the first file and the exact-match cases would fail.
    WriteFile(dir.path() / "media" / "both", std::string("lower"));
    WriteFile(dir.path() / "media" / "BOTH", std::string("upper"));
    const FileOps& ops = PlainFileOps();
    struct Case {
        const char* path;
        const char* expected;  // nullptr: the open fails
    } cases[] = {
        {"media\\image\\logo.png", "png"},
        {"MEDIA\\IMAGE\\LOGO.PNG", "png"},
        {"media/Image/logo.png", "png"},
        {"./media\\.\\image\\..\\image\\logo.png", "png"},
        {"media\\both", "lower"},  // an exact match wins over a caseless one
        {"media\\BOTH", "upper"},
        {"media\\image\\missing.png", nullptr},
        {"media\\image", nullptr},  // a directory is not a file
        {"", nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        const FileHandle h = ops.open(c.path, 0, 1, 0);
        if (!c.expected) {
            EXPECT_EQ(h, 0u);
            continue;
        }
        ASSERT_NE(h, 0u);
        // The size is found by seeking to the end and asking for the position, then the handle
        // goes back to the start for the read.
        ASSERT_EQ(ops.seek(h, 0, 2), 0);
        const int32_t size = ops.tell(h);
        ASSERT_EQ(ops.seek(h, 0, 0), 0);
        std::string got(static_cast<size_t>(size), 0);
        // The whole file is asked for as one element, so a result of 1 means that every byte
        // arrived.
        EXPECT_EQ(ops.read(got.data(), got.size(), 1, h), 1);
        EXPECT_EQ(got, c.expected);
        ops.close(h);
    }
    // Absolute paths resolve the same way.
    const std::string absolute = (dir.path() / "MEDIA" / "IMAGE" / "LOGO.PNG").string();
    const FileHandle h = ops.open(absolute.c_str(), 0, 1, 0);
    EXPECT_NE(h, 0u);
    ops.close(h);
}

TEST(PlainFileOps, CurrentDirectoryRoundTrips) {
    TempDir dir;
    std::filesystem::create_directories(dir.path() / "Sub");
    const FileOps& ops = PlainFileOps();
    char start[256];
    ASSERT_EQ(ops.get_current_dir(start), 0);
    ASSERT_EQ(ops.set_current_dir("sub"), 0);
    char now[256];
    ASSERT_EQ(ops.get_current_dir(now), 0);
    // The temporary directory may be reached through a symbolic link, so the expected path is made
    // canonical. It also carries the on-disk spelling Sub, not the sub that was asked for.
    EXPECT_EQ(std::filesystem::path(now), std::filesystem::canonical(dir.path() / "Sub"));
    EXPECT_EQ(ops.set_current_dir(start), 0);
    EXPECT_EQ(ops.set_current_dir("no-such-directory"), -1);
}

// Collects the names a pattern finds, sorted because directory order is not fixed. find_first
// already fills in the first item, hence the do-while. The optional items keep the order in which
// they were found.
std::vector<std::string> ListNames(const FileOps& ops, const char* pattern, std::vector<FoundFile>* items = nullptr) {
    std::vector<std::string> names;
    FoundFile found;
    const FindHandle h = ops.find_first(pattern, &found);
    // A failed search has no handle, so there is nothing to close.
    if (h == -1) return names;
    do {
        names.push_back(found.name);
        if (items) items->push_back(found);
    } while (ops.find_next(h, &found) == 0);
    EXPECT_EQ(ops.find_close(h), 0);
    std::sort(names.begin(), names.end());
    return names;
}

TEST(PlainFileOps, ListingsMatchWithoutRegardToCaseAndFillFoundFile) {
    TempDir dir;
    WriteFile(dir.path() / "motion" / "Walk.MTN", std::string(1234, 'w'));
    WriteFile(dir.path() / "motion" / "run.mtn", std::string("r"));
    WriteFile(dir.path() / "motion" / "notes.txt", std::string("n"));
    // A directory whose name fits the pattern is listed along with the files.
    std::filesystem::create_directories(dir.path() / "motion" / "sub.mtn");
    const FileOps& ops = PlainFileOps();
    std::vector<FoundFile> items;
    // Sorting is by byte value, which puts the capital W before r and s.
    EXPECT_EQ(ListNames(ops, "MOTION\\*.mtn", &items), (std::vector<std::string>{"Walk.MTN", "run.mtn", "sub.mtn"}));
    for (const FoundFile& f : items) {
        if (std::string(f.name) == "Walk.MTN") {
            EXPECT_EQ(f.size, 1234u);
            EXPECT_EQ(f.is_directory, 0u);
            // The file was written just now, so the year and month can only be checked against
            // loose bounds.
            EXPECT_GE(f.written[0], 2000u);
            EXPECT_LE(f.written[1], 12u);
        }
        if (std::string(f.name) == "sub.mtn") {
            EXPECT_EQ(f.is_directory, 1u);
        }
    }
    EXPECT_EQ(ListNames(ops, "motion/r?n.*"), (std::vector<std::string>{"run.mtn"}));
    FoundFile found;
    // A directory without a match and a missing directory give the same -1.
    EXPECT_EQ(ops.find_first("motion\\*.none", &found), -1);
    EXPECT_EQ(ops.find_first("nowhere\\*", &found), -1);
}

TEST(ArchiveSettings, SettersKeepTheirLimits) {
    ASSERT_EQ(SetArchiveExtension("K-VA"), 0);
    EXPECT_STREQ(CurrentArchiveSettings().extension, "K-VA");
    // The extension holds at most 63 characters. A longer one is not cut but clears the setting,
    // unlike the key string below, which is cut to twelve.
    const std::string sixty_three(63, 'e'), sixty_four(64, 'e');
    SetArchiveExtension(sixty_three.c_str());
    EXPECT_EQ(std::string(CurrentArchiveSettings().extension), sixty_three);
    for (const char* empties : {sixty_four.c_str(), "", static_cast<const char*>(nullptr)}) {
        // Setting a real extension first makes sure the empty result comes from the call under
        // test and not from the round before.
        SetArchiveExtension("K-VA");
        SetArchiveExtension(empties);
        EXPECT_STREQ(CurrentArchiveSettings().extension, "");
    }
    SetArchiveKeyString("abcdefghijklmno");
    EXPECT_TRUE(CurrentArchiveSettings().has_key_string);
    EXPECT_STREQ(CurrentArchiveSettings().key_string, "abcdefghijkl");
    // An empty key string still counts as set here; DeriveKey is what treats it like none.
    SetArchiveKeyString("");
    EXPECT_TRUE(CurrentArchiveSettings().has_key_string);
    EXPECT_STREQ(CurrentArchiveSettings().key_string, "");
    SetArchiveKeyString(nullptr);
    EXPECT_FALSE(CurrentArchiveSettings().has_key_string);

    SetArchiveUse(1);
    // Comparing addresses shows which of the two file sets is current, since each function returns
    // a reference to a fixed table.
    EXPECT_EQ(&CurrentFileOps(), &ArchiveFileOps());
    EXPECT_EQ(SetArchiveUse(1), 0);  // on while on: no change
    EXPECT_EQ(&CurrentFileOps(), &ArchiveFileOps());
    SetArchiveUse(0);
    EXPECT_FALSE(CurrentArchiveSettings().use_archives);
    EXPECT_EQ(&CurrentFileOps(), &PlainFileOps());
    SetArchiveUse(1);
    EXPECT_TRUE(CurrentArchiveSettings().use_archives);
}

}  // namespace
