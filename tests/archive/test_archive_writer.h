// A small archive writer and compressor for the tests: builds archives of any
// version, key and layout, so tests can also damage them on purpose.
#pragma once
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "archive/archive_key.h"

namespace testarchive {

struct Node {
    std::string name;  // as written
    bool is_directory = false;
    std::string contents;
    bool compress = false;
    uint64_t written = 0;  // Windows file time
    std::vector<Node> children;
};

inline Node File(std::string name, std::string contents, bool compress = false) {
    Node n;
    n.name = std::move(name);
    n.contents = std::move(contents);
    n.compress = compress;
    return n;
}
inline Node Dir(std::string name, std::vector<Node> children) {
    Node n;
    n.name = std::move(name);
    n.is_directory = true;
    n.children = std::move(children);
    return n;
}

enum class KeyChoice { Derived, Fallback };

struct Options {
    uint16_t version = 4;
    uint32_t code_page = 932;
    const char* key_string = nullptr;
    KeyChoice key = KeyChoice::Derived;
};

// Where the parts of a built archive lie (offsets into the unscrambled image).
struct Layout {
    size_t header_size = 0;
    uint32_t data_start = 0;
    uint32_t table_offset = 0;
    uint32_t table_size = 0;
    uint32_t file_table_offset = 0;  // within the table block
    uint32_t dir_table_offset = 0;
};

// The unscrambled archive for `root`'s children.
std::vector<uint8_t> BuildPlain(const Node& root, const Options& options, Layout* layout = nullptr);
// The same, scrambled with the key of `options`.
std::vector<uint8_t> Build(const Node& root, const Options& options, Layout* layout = nullptr);
ArchiveKey KeyOf(const Options& options);
void Scramble(std::vector<uint8_t>& bytes, const Options& options);

// One compressed block for `input` with a greedy parse; `key_code` -1 picks
// the least frequent byte.
std::vector<uint8_t> Compress(const std::string& input, int key_code = -1);

void WriteFile(const std::filesystem::path& path, const std::vector<uint8_t>& bytes);
void WriteFile(const std::filesystem::path& path, const std::string& bytes);

// A fresh directory that the test runs in; the previous current directory is
// restored and the directory removed at the end.
class TempDir {
public:
    TempDir();
    ~TempDir();
    const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path path_;
    std::filesystem::path previous_;
};

}  // namespace testarchive
