// What the reading commands need of the machine: memory that does not grow
// with the archive or with what an entry claims to expand to, and open files
// that do not grow with the depth of the tree.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "archive/archive.h"
#include "tests/kva/kva_run.h"
#include "tests/kva/temp_folder.h"

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;

// Well below any archive or entry in the tests that run under it. Under
// AddressSanitizer, whose shadow memory no such limit allows, the commands
// run unlimited: the sanitizer checks their reading, the plain build the
// memory they need.
#if defined(__SANITIZE_ADDRESS__)
const std::string MemoryLimit;
#else
const std::string MemoryLimit = "--as=" + std::to_string(64 << 20);
#endif

// A sparse file of zeros with `first` as its first byte.
void MakeSparse(const std::string& path, uintmax_t size, uint8_t first) {
    WriteFile(path, {first});
    fs::resize_file(path, size);
}

// A block that expands to 1 + 32767 * 8195 bytes (256 MiB) of zeros: a zero,
// then back-references of the longest length at distance 1 (escape 0xFF,
// code 0xFC: length bits 31 with a length byte 0xFF, a one-byte distance 0).
Bytes ZerosBlock(uint32_t& expanded) {
    constexpr uint32_t References = 32767;
    expanded = 1 + References * 8195;
    Bytes block(archive_format::BlockHeadSize, 0);
    block.push_back(0);
    for (uint32_t i = 0; i < References; ++i) block.insert(block.end(), {0xFF, 0xFC, 0xFF, 0x00});
    archive_format::WriteU32(block.data(), expanded);
    archive_format::WriteU32(block.data() + 4, static_cast<uint32_t>(block.size()));
    block[8] = 0xFF;
    return block;
}

// An archive of one file whose stored bytes are `block`: packed by kva from a
// file of the block's size, then the block and its sizes put in its place.
void MakeOneBlockArchive(TempFolder& temp, const std::string& archive_path, const std::string& name) {
    uint32_t expanded = 0;
    const Bytes block = ZerosBlock(expanded);
    fs::create_directories(temp / "one");
    WriteFile(temp / ("one/" + name), Bytes(block.size(), 'x'));
    ASSERT_EQ(Kva("pack " + Quote(temp / "one") + " " + Quote(archive_path) + " --store").status, 0);
    Bytes image = ReadFile(archive_path);
    Archive archive;
    ASSERT_EQ(MountArchiveImage(archive, image.data(), image.size(), TESSEL_ARCHIVE_KEY_STRING), 0);
    auto* record = const_cast<uint8_t*>(RecordAt(archive, DirectoryFirstRecord(archive, RootDirectory), 0));
    const uint32_t data_offset = archive_format::ReadU32(record + archive_format::RecordDataOffset);
    std::copy(block.begin(), block.end(), image.begin() + archive.data_start + data_offset);
    archive_format::WriteU32(record + archive_format::RecordDataSize, expanded);
    archive_format::WriteU32(record + archive_format::RecordPackedSize, static_cast<uint32_t>(block.size()));
    UnmountArchive(archive);  // scrambles the image again
    WriteFile(archive_path, image);
}

TEST(KvaLimits, LargeArchivesAndEntriesReadUnderAMemoryLimit) {
    TempFolder temp;
    // 131 kB that expand to one file of 256 MiB.
    const std::string claims_much = temp / "claims-much.K-VA";
    MakeOneBlockArchive(temp, claims_much, "zeros.bin");
    // 100 MB stored as they are.
    fs::create_directories(temp / "large");
    MakeSparse(temp / "large/first.bin", 50'000'000, 1);
    MakeSparse(temp / "large/second.bin", 50'000'000, 2);
    const std::string large = temp / "large.K-VA";
    ASSERT_EQ(Kva("pack " + Quote(temp / "large") + " " + Quote(large) + " --store").status, 0);
    ASSERT_GT(fs::file_size(large), 100'000'000u);

    struct Case {
        std::string archive;
        std::vector<std::pair<std::string, uintmax_t>> files;  // name, size
    } cases[] = {
        {claims_much, {{"zeros.bin", 1 + 32767ull * 8195}}},
        {large, {{"first.bin", 50'000'000}, {"second.bin", 50'000'000}}},
    };
    for (const Case& c : cases) {
        const std::string out = temp / "out";
        fs::remove_all(out);
        const Result extracted = Kva("extract " + Quote(c.archive) + " " + Quote(out), ".", MemoryLimit);
        EXPECT_EQ(extracted.status, 0) << c.archive << ": " << extracted.err;
        for (const auto& [name, size] : c.files) {
            std::error_code missing;
            ASSERT_EQ(fs::file_size(out + "/" + name, missing), size) << name << ": " << missing.message();
            std::ifstream file(out + "/" + name, std::ios::binary);
            char first = 0;
            file.seekg(static_cast<std::streamoff>(size - 1));
            char last = 1;
            file.get(last);
            EXPECT_EQ(last, 0) << name;
            file.seekg(0);
            file.get(first);
            EXPECT_EQ(first, name == "second.bin" ? 2 : name == "first.bin" ? 1 : 0) << name;
        }
        const Result verified = Kva("verify " + Quote(c.archive), ".", MemoryLimit);
        EXPECT_EQ(verified.status, 0) << c.archive << ": " << verified.err;
        const Result catted =
            Kva("cat " + Quote(c.archive) + " " + Quote(c.files.front().first) + " >/dev/null", ".", MemoryLimit);
        EXPECT_EQ(catted.status, 0) << c.archive << ": " << catted.err;
    }
    fs::remove_all(temp / "out");
}

// Write times at the grain an archive keeps: 100 ns.
int64_t WriteTime100ns(const std::string& path) {
    struct stat info {};
    EXPECT_EQ(stat(path.c_str(), &info), 0) << path;
    return info.st_mtim.tv_sec * 10'000'000ll + info.st_mtim.tv_nsec / 100;
}

// A chain of folders far deeper than the open files allowed, with files at
// the bottom and halfway, and folders beside the chain met on the way back up.
TEST(KvaLimits, DeepTreesExtractWithFewFilesOpen) {
    TempFolder temp;
    constexpr int Depth = 200;
    std::vector<std::string> levels{"src"};
    for (int i = 0; i < Depth; ++i) levels.push_back(levels.back() + "/d");
    fs::create_directories(temp / levels.back());
    WriteFile(temp / (levels.back() + "/bottom.txt"), {'b'});
    WriteFile(temp / (levels[Depth / 2] + "/halfway.txt"), {'h'});
    fs::create_directories(temp / (levels[3] + "/e/f"));
    fs::create_directories(temp / (levels[Depth - 20] + "/e"));
    ASSERT_EQ(Kva("pack src a.K-VA", temp.path()).status, 0);

    const Result extracted = Kva("extract a.K-VA out", temp.path(), "--nofile=64");
    ASSERT_EQ(extracted.status, 0) << extracted.err;
    EXPECT_EQ(ReadFile(temp / ("out" + levels.back().substr(3) + "/bottom.txt")), std::vector<uint8_t>{'b'});
    EXPECT_EQ(ReadFile(temp / ("out" + levels[Depth / 2].substr(3) + "/halfway.txt")), std::vector<uint8_t>{'h'});
    EXPECT_TRUE(fs::is_directory(temp / ("out" + levels[3].substr(3) + "/e/f")));
    EXPECT_TRUE(fs::is_directory(temp / ("out" + levels[Depth - 20].substr(3) + "/e")));
    // Every folder's time is set once its contents are written, at every depth.
    for (int i = 1; i <= Depth; ++i) {
        EXPECT_EQ(WriteTime100ns(temp / ("out" + levels[i].substr(3))), WriteTime100ns(temp / levels[i])) << i;
    }
}

}  // namespace
