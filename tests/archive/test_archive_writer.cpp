/*
 * Builds archives and compressed blocks in memory for the tests and gives them temporary
 * directories to work in. BuildPlain lays out a Node tree as header, file data and tables, using
 * Compress for contents marked to be packed, and Scramble then XORs the finished bytes with the
 * key that KeyOf picks. Build runs the two in that order, while a test that wants to alter the
 * plain bytes can call them separately. A TempDir changes the process's current directory for its
 * lifetime, so relative paths in a test resolve inside it.
 */
#include "tests/archive/test_archive_writer.h"

#include <unistd.h>

#include <array>
#include <cstring>
#include <fstream>
#include <random>
#include <unordered_map>

#include "archive/archive_format.h"

namespace testarchive {

using namespace archive_format;

namespace {

// Writes the low byte first whatever the host's byte order: 0x1234 becomes 34 12.
void Put16(std::vector<uint8_t>& out, uint16_t v) {
    out.push_back(static_cast<uint8_t>(v));
    out.push_back(static_cast<uint8_t>(v >> 8));
}
void Put32(std::vector<uint8_t>& out, uint32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}
void Put64(std::vector<uint8_t>& out, uint64_t v) {
    Put32(out, static_cast<uint32_t>(v));
    Put32(out, static_cast<uint32_t>(v >> 32));
}

// A name record: units, parity, upper-cased name padded, name as written.
void PutName(std::vector<uint8_t>& out, const std::string& name, NameCharset charset) {
    std::string upper = name;
    uint32_t parity = 0;
    for (size_t i = 0; i < upper.size(); ++i) {
        const uint8_t b = static_cast<uint8_t>(upper[i]);
        // The second byte of a two-byte character can fall in the range a to z, so the pair is
        // skipped whole and not upper-cased. A lead byte at the very end has no partner and counts
        // as a single byte.
        if (StartsTwoByteCharacter(charset, b) && i + 1 < upper.size()) {
            parity += b + static_cast<uint8_t>(upper[i + 1]);
            ++i;
            continue;
        }
        if (b >= 'a' && b <= 'z') upper[i] = static_cast<char>(b - 32);
        parity += static_cast<uint8_t>(upper[i]);
    }
    const uint16_t units = NameUnits(upper.size());
    Put16(out, units);
    // The sum is taken over the upper-cased bytes and cut to 16 bits. For a.b it is 65 + 46 + 66 =
    // 177.
    Put16(out, static_cast<uint16_t>(parity));
    for (size_t i = 0; i < units * 4u; ++i) out.push_back(i < upper.size() ? static_cast<uint8_t>(upper[i]) : 0);
    for (char c : name) out.push_back(static_cast<uint8_t>(c));
    // The padding that follows counts from the start of the name table, so the next record begins
    // at a multiple of four.
    out.push_back(0);
    while (out.size() % 4) out.push_back(0);
}

}  // namespace

// Greedy compressor: at each position it looks up the latest noted place with the same four bytes
// and emits a back reference, or else one literal. A negative key_code lets it choose the key
// byte.
std::vector<uint8_t> Compress(const std::string& input, int key_code) {
    const auto* in = reinterpret_cast<const uint8_t*>(input.data());
    const size_t n = input.size();
    uint8_t key;
    if (key_code >= 0) {
        key = static_cast<uint8_t>(key_code);
    } else {
        // A literal equal to the key costs two bytes, so the rarest byte is chosen. Ties go to the
        // lowest value because the comparison is strict.
        std::array<size_t, 256> counts{};
        for (size_t i = 0; i < n; ++i) ++counts[in[i]];
        key = 0;
        for (int b = 1; b < 256; ++b)
            if (counts[b] < counts[key]) key = static_cast<uint8_t>(b);
    }
    // The head is reserved now and filled in last, when the block's size is known.
    std::vector<uint8_t> out(BlockHeadSize);
    std::unordered_map<uint32_t, size_t> last;
    size_t i = 0;
    while (i < n) {
        size_t best_len = 0, best_dist = 0;
        // Near the end fewer than four bytes remain. They become literals, since reading four
        // would run past the input.
        if (i + 4 <= n) {
            uint32_t h;
            memcpy(&h, in + i, 4);
            auto it = last.find(h);
            // Distance minus one is stored in at most three bytes, so the farthest reach is
            // 0x1000000.
            if (it != last.end() && i - it->second <= 0xFFFFFF + 1) {
                size_t len = 0;
                // The match may run past i into bytes it produces itself: in aaaaaaaa, position 1
                // matches 7 bytes at distance 1. The limit of 8195 is the largest 13-bit length,
                // 8191, plus the minimum of 4.
                const size_t from = it->second;
                while (i + len < n && len < 8195 && in[from + len] == in[i + len]) ++len;
                if (len >= 4) {
                    best_len = len;
                    best_dist = i - from;
                }
            }
            // Noted after the lookup, or the position would find itself at distance 0.
            last[h] = i;
        }
        if (best_len == 0) {
            out.push_back(in[i]);
            // The key byte doubled stands for one literal key byte.
            if (in[i] == key) out.push_back(key);
            ++i;
            continue;
        }
        const size_t d = best_dist - 1;
        const unsigned distance_bytes = d < 0x100 ? 1 : d < 0x10000 ? 2 : 3;
        const size_t length = best_len - 4;
        // Bits 0 and 1 hold the distance byte count minus one, bit 2 announces an extra length
        // byte, and the upper five bits hold the low part of the length. Length 100 at distance
        // 300 gives length 96 and d 299, so the code is 5, followed by 3 and then 2B 01.
        unsigned c = static_cast<unsigned>((length & 31) << 3) | (distance_bytes - 1);
        if (length >= 32) c |= 4;
        out.push_back(key);
        // A code equal to the key would read as a literal, so codes from the key upward move up by
        // one. The largest code is 254, so this still fits a byte.
        out.push_back(static_cast<uint8_t>(c >= key ? c + 1 : c));
        if (length >= 32) out.push_back(static_cast<uint8_t>(length >> 5));
        for (unsigned b = 0; b < distance_bytes; ++b) out.push_back(static_cast<uint8_t>(d >> (8 * b)));
        i += best_len;
    }
    WriteU32(out.data(), static_cast<uint32_t>(n));
    // The stored block size includes the head.
    WriteU32(out.data() + 4, static_cast<uint32_t>(out.size()));
    out[8] = key;
    return out;
}

std::vector<uint8_t> BuildPlain(const Node& root, const Options& options, Layout* layout) {
    const NameCharset charset = options.version >= 4 ? NameCharsetOf(options.code_page) : NameCharset::Default;
    const size_t header_size = options.version >= 4 ? HeaderSizeV4 : HeaderSize;
    const size_t record_size = options.version < FirstPackingVersion ? FileRecordSizeV0 : FileRecordSize;

    // Directories in breadth-first order, each one's records side by side.
    struct DirInfo {
        const Node* node;
        int parent;
        uint32_t first_record;
    };
    std::vector<DirInfo> dirs{{&root, -1, 0}};
    std::vector<uint8_t> names, files, data;
    uint32_t record_count = 0;
    // The list grows while it is walked, so it is indexed afresh each time; push_back can move the
    // elements and would invalidate iterators.
    for (size_t d = 0; d < dirs.size(); ++d) {
        // A byte offset into the file table. If the root has two children, the records of its
        // first subdirectory start at 2 * record_size.
        dirs[d].first_record = record_count * static_cast<uint32_t>(record_size);
        record_count += static_cast<uint32_t>(dirs[d].node->children.size());
        for (const Node& child : dirs[d].node->children)
            if (child.is_directory) dirs.push_back({&child, static_cast<int>(d), 0});
    }
    // Entry 0 is the root, which has no file record. This pass meets subdirectories in the order
    // the first pass queued them, so the counter gives each its own entry; changing one loop's
    // order alone would break the links.
    size_t next_dir = 1;
    for (const DirInfo& dir : dirs) {
        for (const Node& child : dir.node->children) {
            // Taken before PutName appends to the table, so that it points at the start of this
            // record.
            const uint32_t name_offset = static_cast<uint32_t>(names.size());
            PutName(names, child.name, charset);
            Put32(files, name_offset);
            Put32(files, child.is_directory ? DirectoryAttribute : 0x20);
            Put64(files, child.written);
            Put64(files, child.written);
            Put64(files, child.written);
            uint32_t packed = NotPacked;
            if (child.is_directory) {
                Put32(files, static_cast<uint32_t>(next_dir++ * DirectoryRecordSize));
                Put32(files, 0);
            } else {
                // Counted from the start of the data area, not of the file; the header's data
                // start supplies the difference.
                Put32(files, static_cast<uint32_t>(data.size()));
                // The size is the expanded one even for packed contents. The packed size has its
                // own field, which older versions lack, so their contents are stored raw.
                Put32(files, static_cast<uint32_t>(child.contents.size()));
                if (child.compress && options.version >= FirstPackingVersion) {
                    const std::vector<uint8_t> block = Compress(child.contents);
                    packed = static_cast<uint32_t>(block.size());
                    data.insert(data.end(), block.begin(), block.end());
                } else {
                    data.insert(data.end(), child.contents.begin(), child.contents.end());
                }
            }
            if (record_size == FileRecordSize) Put32(files, packed);
        }
    }
    std::vector<uint8_t> dir_table;
    for (const DirInfo& dir : dirs) {
        Put32(dir_table, 0);
        Put32(dir_table, dir.parent < 0 ? NoParent : static_cast<uint32_t>(dir.parent * DirectoryRecordSize));
        Put32(dir_table, static_cast<uint32_t>(dir.node->children.size()));
        Put32(dir_table, dir.first_record);
    }

    std::vector<uint8_t> out(header_size, 0);
    out.insert(out.end(), data.begin(), data.end());
    const uint32_t table_offset = static_cast<uint32_t>(out.size());
    out.insert(out.end(), names.begin(), names.end());
    out.insert(out.end(), files.begin(), files.end());
    out.insert(out.end(), dir_table.begin(), dir_table.end());
    const uint32_t table_size = static_cast<uint32_t>(out.size() - table_offset);
    out[0] = Magic0;
    out[1] = Magic1;
    WriteU16(&out[HeaderVersion], options.version);
    WriteU32(&out[HeaderTableSize], table_size);
    WriteU32(&out[HeaderDataStart], static_cast<uint32_t>(header_size));
    WriteU32(&out[HeaderNameTableOffset], table_offset);
    // The file and directory table offsets count from the start of the tables, while the name
    // table offset above counts from the start of the file.
    WriteU32(&out[HeaderFileTableOffset], static_cast<uint32_t>(names.size()));
    WriteU32(&out[HeaderDirTableOffset], static_cast<uint32_t>(names.size() + files.size()));
    if (options.version >= 4) WriteU32(&out[HeaderCodePage], options.code_page);
    if (layout) {
        layout->header_size = header_size;
        layout->data_start = static_cast<uint32_t>(header_size);
        layout->table_offset = table_offset;
        layout->table_size = table_size;
        layout->file_table_offset = static_cast<uint32_t>(names.size());
        layout->dir_table_offset = static_cast<uint32_t>(names.size() + files.size());
    }
    return out;
}

ArchiveKey KeyOf(const Options& options) {
    return options.key == KeyChoice::Fallback ? FallbackKey() : DeriveKey(options.key_string);
}

void Scramble(std::vector<uint8_t>& bytes, const Options& options) {
    // Offset 0 makes the key run over the whole file, header included. Because this is XOR, a
    // second call restores the plain bytes.
    ApplyKey(bytes.data(), bytes.size(), 0, KeyOf(options));
}

std::vector<uint8_t> Build(const Node& root, const Options& options, Layout* layout) {
    // Scrambling moves no bytes, so the offsets in layout hold for the result as well.
    std::vector<uint8_t> bytes = BuildPlain(root, options, layout);
    Scramble(bytes, options);
    return bytes;
}

void WriteFile(const std::filesystem::path& path, const std::vector<uint8_t>& bytes) {
    std::filesystem::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

void WriteFile(const std::filesystem::path& path, const std::string& bytes) {
    WriteFile(path, std::vector<uint8_t>(bytes.begin(), bytes.end()));
}

TempDir::TempDir() {
    previous_ = std::filesystem::current_path();
    std::string pattern = (std::filesystem::temp_directory_path() / "tessel-archive-XXXXXX").string();
    // mkdtemp overwrites the six X characters in place, which is why it gets the string's own
    // writable buffer.
    if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
    path_ = pattern;
    std::filesystem::current_path(path_);
}

TempDir::~TempDir() {
    // The error_code overloads keep file system errors from throwing out of the destructor. The
    // old directory is restored first, so the one being removed is no longer current.
    std::error_code ignored;
    std::filesystem::current_path(previous_, ignored);
    std::filesystem::remove_all(path_, ignored);
}

}  // namespace testarchive
