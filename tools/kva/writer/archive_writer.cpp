// Layout: the header, then every file's contents in file-table order, then the
// table block (names, file records, directory records). Directories are laid
// out breadth first, the root's record first; each directory's records follow
// one another, sorted by name bytes.
#include "tools/kva/writer/archive_writer.h"

#include <algorithm>
#include <deque>
#include <limits>

#include "archive/archive_format.h"
#include "tools/kva/writer/archive_names.h"

namespace kva {

namespace af = archive_format;

namespace {

struct Layout {
    std::vector<uint8_t> names;
    std::vector<uint8_t> files;
    std::vector<uint8_t> directories;
    std::vector<uint8_t> contents;
};

uint32_t Fit32(uint64_t value, const char* what) {
    if (value > std::numeric_limits<uint32_t>::max())
        throw PackError(std::string("the archive is too large: ") + what + " passes 4 GB");
    return static_cast<uint32_t>(value);
}

void PadTo4(std::vector<uint8_t>& bytes) { bytes.resize((bytes.size() + 3) & ~size_t{3}, 0); }

// Appends a name record and gives its offset in the table block.
uint32_t AppendName(std::vector<uint8_t>& names, const std::string& name, NameCharset charset) {
    const std::string key = KeyName(name, charset);
    const uint16_t units = NameUnits(key.size());
    const size_t at = names.size();
    names.resize(at + af::NameHeadSize + size_t{units} * 4 + name.size() + 1, 0);
    af::WriteU16(&names[at], units);
    af::WriteU16(&names[at + 2], NameParity(key));
    std::copy(key.begin(), key.end(), names.begin() + at + af::NameHeadSize);
    std::copy(name.begin(), name.end(), names.begin() + at + af::NameHeadSize + units * 4);
    PadTo4(names);
    return static_cast<uint32_t>(at);
}

// The children of a folder in the order they are laid out, refusing names the
// archive cannot hold or could not tell apart.
std::vector<const PackEntry*> SortedChildren(const PackEntry& folder, const std::string& folder_path,
                                             const PackOptions& options, NameCharset charset) {
    std::vector<const PackEntry*> children;
    for (const PackEntry& child : folder.children) {
        const std::string problem = NameProblem(child.name, options.version, options.code_page);
        if (!problem.empty()) throw PackError("cannot pack \"" + folder_path + child.name + "\": " + problem);
        children.push_back(&child);
    }
    // A file and a folder may share a name; the file comes first.
    std::sort(children.begin(), children.end(), [](const PackEntry* a, const PackEntry* b) {
        return a->name != b->name ? a->name < b->name : a->is_directory < b->is_directory;
    });
    // Lookups ignore the letter case of a to z: two files (or two folders)
    // whose names differ only there would hide one another.
    for (size_t i = 0; i < children.size(); ++i) {
        for (size_t j = i + 1; j < children.size(); ++j) {
            if (children[i]->is_directory == children[j]->is_directory &&
                KeyName(children[i]->name, charset) == KeyName(children[j]->name, charset)) {
                throw PackError("cannot pack \"" + folder_path + children[i]->name + "\" and \"" + folder_path +
                                children[j]->name + "\": the archive does not tell letter case apart");
            }
        }
    }
    return children;
}

// Appends a file's contents, compressed when that is smaller; gives
// packed_size.
uint32_t AppendContents(Layout& layout, const PackEntry& file, const PackOptions& options) {
    const bool may_pack = options.version >= af::FirstPackingVersion && !options.store_only && !file.contents.empty();
    if (may_pack) {
        std::vector<uint8_t> block = CompressBlock(file.contents, options.level);
        if (block.size() < file.contents.size()) {
            layout.contents.insert(layout.contents.end(), block.begin(), block.end());
            return static_cast<uint32_t>(block.size());
        }
    }
    layout.contents.insert(layout.contents.end(), file.contents.begin(), file.contents.end());
    return af::NotPacked;
}

Layout LayOut(const PackEntry& root, const PackOptions& options, NameCharset charset) {
    Layout layout;
    const size_t record_size = options.version < af::FirstPackingVersion ? af::FileRecordSizeV0 : af::FileRecordSize;
    struct Pending {
        const PackEntry* folder;
        std::string path;      // for messages, ending in '/'
        uint32_t parent;       // offset of the parent's directory record
        uint32_t own_record;   // offset of the folder's own file record
    };
    std::deque<Pending> queue{{&root, "", af::NoParent, af::NoParent}};
    uint32_t directory_count = 1;
    while (!queue.empty()) {
        const Pending pending = queue.front();
        queue.pop_front();
        const std::vector<const PackEntry*> children = SortedChildren(*pending.folder, pending.path, options, charset);
        const size_t first = layout.files.size();

        uint8_t directory[af::DirectoryRecordSize] = {};
        af::WriteU32(directory, pending.own_record);  // not read; kept for tools that walk upwards
        af::WriteU32(directory + af::DirParentOffset, pending.parent);
        af::WriteU32(directory + af::DirRecordCount, Fit32(children.size(), "a folder's entry count"));
        af::WriteU32(directory + af::DirFirstRecord, Fit32(first, "the file table"));
        const uint32_t this_directory = static_cast<uint32_t>(layout.directories.size());
        layout.directories.insert(layout.directories.end(), directory, directory + sizeof directory);

        layout.files.resize(first + children.size() * record_size, 0);
        for (size_t i = 0; i < children.size(); ++i) {
            const PackEntry& child = *children[i];
            uint8_t* record = &layout.files[first + i * record_size];
            af::WriteU32(record + af::RecordNameOffset, Fit32(AppendName(layout.names, child.name, charset), "the name table"));
            af::WriteU32(record + af::RecordAttributes, child.is_directory ? af::DirectoryAttribute : 0);
            af::WriteU64(record + af::RecordCreated, child.created);
            // The access time would change with every read of the tree; the
            // write time stands in so the same tree gives the same bytes.
            af::WriteU64(record + af::RecordAccessed, child.written);
            af::WriteU64(record + af::RecordWritten, child.written);
            uint32_t packed = af::NotPacked;
            if (child.is_directory) {
                const uint32_t offset = Fit32(uint64_t{directory_count++} * af::DirectoryRecordSize, "the directory table");
                af::WriteU32(record + af::RecordDataOffset, offset);
                queue.push_back({&child, pending.path + child.name + "/", this_directory,
                                 Fit32(first + i * record_size, "the file table")});
            } else {
                af::WriteU32(record + af::RecordDataOffset, Fit32(layout.contents.size(), "the contents"));
                af::WriteU32(record + af::RecordDataSize, Fit32(child.contents.size(), "a file"));
                packed = AppendContents(layout, child, options);
            }
            if (record_size == af::FileRecordSize) af::WriteU32(record + af::RecordPackedSize, packed);
        }
    }
    return layout;
}

}  // namespace

std::vector<uint8_t> BuildArchive(const PackEntry& root, const PackOptions& options) {
    if (options.version > af::HighestVersion) throw PackError("archive versions run from 0 to 4");
    const NameCharset charset = options.version >= 4 ? NameCharsetOf(options.code_page) : NameCharset::Default;
    Layout layout = LayOut(root, options, charset);

    const size_t header_size = options.version >= 4 ? af::HeaderSizeV4 : af::HeaderSize;
    const uint64_t data_start = header_size;
    const uint64_t table_start = (data_start + layout.contents.size() + 3) & ~uint64_t{3};
    PadTo4(layout.names);
    const uint64_t file_table_offset = layout.names.size();
    const uint64_t dir_table_offset = file_table_offset + layout.files.size();
    const uint64_t table_size = dir_table_offset + layout.directories.size();
    Fit32(table_start + table_size, "the whole file");

    std::vector<uint8_t> image(table_start + table_size, 0);
    uint8_t* header = image.data();
    header[af::HeaderMagic] = af::Magic0;
    header[af::HeaderMagic + 1] = af::Magic1;
    af::WriteU16(header + af::HeaderVersion, options.version);
    af::WriteU32(header + af::HeaderTableSize, static_cast<uint32_t>(table_size));
    af::WriteU32(header + af::HeaderDataStart, static_cast<uint32_t>(data_start));
    af::WriteU32(header + af::HeaderNameTableOffset, static_cast<uint32_t>(table_start));
    af::WriteU32(header + af::HeaderFileTableOffset, static_cast<uint32_t>(file_table_offset));
    af::WriteU32(header + af::HeaderDirTableOffset, static_cast<uint32_t>(dir_table_offset));
    if (options.version >= 4) af::WriteU32(header + af::HeaderCodePage, options.code_page);

    std::copy(layout.contents.begin(), layout.contents.end(), image.begin() + data_start);
    uint8_t* tables = image.data() + table_start;
    std::copy(layout.names.begin(), layout.names.end(), tables);
    std::copy(layout.files.begin(), layout.files.end(), tables + file_table_offset);
    std::copy(layout.directories.begin(), layout.directories.end(), tables + dir_table_offset);

    ApplyKey(image.data(), image.size(), 0, options.key);
    return image;
}

}  // namespace kva
