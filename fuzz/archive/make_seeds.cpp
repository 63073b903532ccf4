// Writes the seed corpus: small valid archives of every version and key, and
// compressed blocks. Run by hand when the formats change:
// `archive_fuzz_seeds fuzz/archive/corpus`.
#include <cstdio>
#include <filesystem>
#include <string>

#include "archive/archive_format.h"
#include "tests/archive/test_archive_writer.h"

using namespace testarchive;

int main(int argc, char** argv) {
    if (argc != 2) {
        fprintf(stderr, "usage: %s CORPUS-DIR\n", argv[0]);
        return 2;
    }
    const std::filesystem::path root = argv[1];
    std::string repeats;
    for (int i = 0; i < 40; ++i) repeats += "abcabcabd" + std::to_string(i % 3);
    const Node tree = Dir("", {File("Readme.TXT", "hello"), Dir("Image", {File("logo.png", repeats, true),
                                                                           File("t.bin", "0123456789", false),
                                                                           Dir("Sub", {File("x", "x", true)})}),
                               File("\x82\xA0.txt", "kana")});
    int n = 0;
    for (uint16_t version : {0, 1, 2, 3, 4}) {
        Options options;
        options.version = version;
        WriteFile(root / "mount" / ("v" + std::to_string(version)), Build(tree, options));
        ++n;
    }
    Options fallback;
    fallback.key = KeyChoice::Fallback;
    WriteFile(root / "mount" / "fallback", Build(tree, fallback));
    WriteFile(root / "mount" / "empty", Build(Dir("", {}), Options{}));
    // Two folders of the root that both lead back to the root: the mount must
    // refuse it, or a walk over the tree never ends.
    Layout layout;
    std::vector<uint8_t> loop = BuildPlain(Dir("", {Dir("a", {}), Dir("b", {})}), Options{}, &layout);
    for (size_t record = 0; record < 2; ++record) {
        const size_t at = layout.table_offset + layout.file_table_offset + record * archive_format::FileRecordSize;
        archive_format::WriteU32(&loop[at + archive_format::RecordDataOffset], 0);
    }
    Scramble(loop, Options{});
    WriteFile(root / "mount" / "root-loop", loop);
    const std::string blocks[] = {"", "a", repeats, std::string(300, 'z'), "the quick brown fox the quick brown fox"};
    for (size_t i = 0; i < std::size(blocks); ++i)
        WriteFile(root / "expand" / ("block" + std::to_string(i)), Compress(blocks[i], i % 2 ? -1 : 'q'));
    printf("%d archives written\n", n + 3);
    return 0;
}
