#include "fuzz/archive/fuzz_targets.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "archive/archive.h"
#include "archive/archive_listing.h"
#include "archive/entry_stream.h"
#include "archive/expand_block.h"
#include "tests/archive/reference_expand.h"

namespace {

constexpr int MaxReads = 2000;
constexpr size_t MaxExpanded = size_t{1} << 20;

void Check(bool condition, const char* what) {
    if (!condition) {
        fprintf(stderr, "archive fuzz check failed: %s\n", what);
        abort();
    }
}

void ReadEntry(const Archive& archive, const std::string& path) {
    FileRecord record;
    const bool found = FindFileRecord(archive, path.c_str(), record);
    EntryStream stream;
    if (!found || record.data_size > MaxExpanded) return;
    if (!OpenEntry(stream, archive, path.c_str(), false)) return;
    std::vector<uint8_t> buffer(record.data_size + 1);
    size_t total = 0;
    for (size_t got; (got = ReadEntry(stream, buffer.data() + total, 977)) > 0;) total += got;
    Check(total == record.data_size, "an entry delivers exactly its size");
    Check(EofEntry(stream) == -1, "the read after the end sets eof");
    SeekEntry(stream, -5, 2);
    Check(TellEntry(stream) == static_cast<int32_t>(record.data_size >= 5 ? record.data_size - 5 : 0), "seek clamps");
    CloseEntry(stream);
}

// The whole tree as `kva list` walks it: every record once, nothing capped, so
// an input that makes the walk run long shows as a slow unit. Files are read
// as the game reads them, up to a number that keeps each input quick.
void ListAndRead(const Archive& archive) {
    const uint64_t most_records = archive.table_size / archive.RecordSize();
    uint64_t visited = 0;
    int reads = 0;
    WalkArchiveTree(archive, [&](const std::string& path, const FoundFile& found) {
        Check(++visited <= most_records, "the walk visits each record once");
        if (!found.is_directory && reads++ < MaxReads) ReadEntry(archive, path);
        return true;
    });
    // The listing operations on the root, as the game's pattern search runs them.
    FoundFile found;
    if (ArchiveFind* find = FindFirstInArchive(archive, "*", &found)) {
        while (FindNextInArchive(find, &found) == 0) {
        }
        CloseArchiveFind(find);
    }
}

}  // namespace

int FuzzMountImage(const uint8_t* data, size_t size) {
    std::vector<uint8_t> image(data, data + size);
    Archive archive;
    if (MountArchiveImage(archive, image.data(), image.size(), nullptr) != 0) {
        Check(size == 0 || memcmp(image.data(), data, size) == 0, "a refused image is untouched");
        return 0;
    }
    ListAndRead(archive);
    // Lookups of odd paths must stay inside the tables too.
    static const char* const paths[] = {"..", "\\", "a\\..\\b", "\\\\x", "x\\", ".", ""};
    FileRecord record;
    for (const char* path : paths) FindFileRecord(archive, path, record);
    DirectoryCursor cursor = RootDirectory;
    for (int i = 0; i < 8; ++i) ChangeDirectory(archive, cursor, "..");
    UnmountArchive(archive);
    Check(size == 0 || memcmp(image.data(), data, size) == 0, "the image is restored at unmount");
    return 0;
}

int FuzzExpandBlock(const uint8_t* data, size_t size) {
    const int64_t expanded = ExpandBlock(data, size, nullptr, 0);
    if (expanded < 0 || static_cast<uint64_t>(expanded) > MaxExpanded) return 0;
    std::vector<uint8_t> output(static_cast<size_t>(expanded));
    // An empty vector may hold no pointer, which would ask for the head only.
    uint8_t none = 0;
    uint8_t* const into = output.empty() ? &none : output.data();
    const int64_t result = ExpandBlock(data, size, into, output.size());
    Check(result == -1 || result == expanded, "expansion gives the head's size or fails");
    std::vector<uint8_t> plain;
    const bool plain_ok = reference::Expand(data, size, plain);
    Check(plain_ok == (result != -1), "the fast and the plain expander agree on damage");
    Check(!plain_ok || plain == output, "the fast and the plain expander give the same bytes");
    return 0;
}
