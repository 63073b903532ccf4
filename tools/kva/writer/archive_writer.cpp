// Layout: the header, then every file's contents in file-table order, then the
// table block (names, file records, directory records). Directories are laid
// out breadth first, the root's record first; each directory's records follow
// one another, sorted by name bytes.
#include "tools/kva/writer/archive_writer.h"

#include <algorithm>
#include <deque>
#include <limits>
#include <optional>
#include <string_view>
#include <unordered_map>

#include "archive/archive_format.h"
#include "tools/kva/writer/archive_names.h"
#include "tools/kva/writer/contents_packer.h"
#include "tools/kva/writer/disk_tree.h"
#include "tools/kva/writer/name_encoding.h"

namespace kva {

namespace af = archive_format;

namespace {

// The tables, and the files whose contents follow the header, in order, with
// the place of each one's record.
struct Layout {
    std::vector<uint8_t> names;
    std::vector<uint8_t> files;
    std::vector<uint8_t> directories;
    std::vector<const PackEntry*> contents;
    std::vector<size_t> content_records;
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

// A name in a message, shown as kva shows names. Below version 4 and in code
// pages without a two-byte rule the names are still the disk's own (only
// plain ASCII is written there), elsewhere they are in the code page.
std::string Shown(const std::string& name, const PackOptions& options) {
    if (options.version < af::HighestVersion || NameCharsetOf(options.code_page) == NameCharset::Default)
        return ShowText(name);
    return ShowName(name, options.code_page);
}

// The children of a folder in the order they are laid out, refusing names the
// archive cannot hold or could not tell apart. `folder_path` is shown, ending
// in '/'.
std::vector<const PackEntry*> SortedChildren(const PackEntry& folder, const std::string& folder_path,
                                             const PackOptions& options, NameCharset charset) {
    std::vector<const PackEntry*> children;
    for (const PackEntry& child : folder.children) {
        const std::string problem = NameProblem(child.name, options.version, options.code_page);
        if (!problem.empty()) throw PackError("cannot pack \"" + folder_path + Shown(child.name, options) + "\": " + problem);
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
                throw PackError("cannot pack \"" + folder_path + Shown(children[i]->name, options) + "\" and \"" +
                                folder_path + Shown(children[j]->name, options) +
                                "\": the archive does not tell letter case apart");
            }
        }
    }
    return children;
}

Layout LayOut(const PackEntry& root, const PackOptions& options, NameCharset charset) {
    Layout layout;
    const size_t record_size = options.version < af::FirstPackingVersion ? af::FileRecordSizeV0 : af::FileRecordSize;
    struct Pending {
        const PackEntry* folder;
        std::string path;      // for messages, shown, ending in '/'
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
                queue.push_back({&child, pending.path + Shown(child.name, options) + "/", this_directory,
                                 Fit32(first + i * record_size, "the file table")});
            } else {
                // Offset, size and packed size are filled in as the contents are written.
                layout.contents.push_back(&child);
                layout.content_records.push_back(first + i * record_size);
            }
            if (record_size == af::FileRecordSize) af::WriteU32(record + af::RecordPackedSize, packed);
        }
    }
    return layout;
}


// Scrambles bytes with the key at their place in the file on their way to
// the sink.
class ScramblingWriter {
public:
    ScramblingWriter(ArchiveSink& sink, const ArchiveKey& key) : sink_(sink), key_(key) {}

    void Append(std::span<const uint8_t> bytes) {
        while (!bytes.empty()) {
            const size_t step = std::min(bytes.size(), sizeof scratch_);
            std::copy_n(bytes.begin(), step, scratch_);
            ApplyKey(scratch_, step, offset_, key_);
            sink_.Append({scratch_, step});
            offset_ += step;
            bytes = bytes.subspan(step);
        }
    }

    void Overwrite(uint64_t offset, std::span<const uint8_t> bytes) {
        std::vector<uint8_t> scrambled(bytes.begin(), bytes.end());
        ApplyKey(scrambled.data(), scrambled.size(), offset, key_);
        sink_.Overwrite(offset, scrambled);
    }

    // Whether the bytes written at `offset` are `bytes`.
    bool Holds(uint64_t offset, std::span<const uint8_t> bytes) {
        while (!bytes.empty()) {
            const size_t step = std::min(bytes.size(), sizeof scratch_);
            if (!sink_.ReadBack(offset, {scratch_, step})) return false;
            ApplyKey(scratch_, step, offset, key_);
            if (!std::equal(scratch_, scratch_ + step, bytes.begin())) return false;
            offset += step;
            bytes = bytes.subspan(step);
        }
        return true;
    }

    uint64_t offset() const { return offset_; }

private:
    ArchiveSink& sink_;
    const ArchiveKey& key_;
    uint64_t offset_ = 0;
    uint8_t scratch_[1 << 16];
};

// A hash of stored bytes, to find files stored alike.
size_t HashOf(std::span<const uint8_t> bytes) {
    return std::hash<std::string_view>{}(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

// The contents already written, by the hash of their bytes: a file stored
// like an earlier one points at its bytes instead of repeating them.
class StoredContents {
public:
    // The offset of bytes written before that equal `bytes`, if any.
    std::optional<uint64_t> Find(std::span<const uint8_t> bytes, ScramblingWriter& out) const {
        if (bytes.empty()) return std::nullopt;
        const auto [first, last] = written_.equal_range(HashOf(bytes));
        for (auto it = first; it != last; ++it)
            if (it->second.size == bytes.size() && out.Holds(it->second.offset, bytes)) return it->second.offset;
        return std::nullopt;
    }

    void Add(std::span<const uint8_t> bytes, uint64_t offset) {
        if (!bytes.empty()) written_.insert({HashOf(bytes), {offset, bytes.size()}});
    }

private:
    struct Place {
        uint64_t offset;
        size_t size;
    };
    std::unordered_multimap<size_t, Place> written_;
};

// Writes every file's contents after the header, in layout order, and fills
// in their records.
void WriteContents(Layout& layout, const PackOptions& options, uint64_t data_start, ScramblingWriter& out) {
    ContentsJob job;
    uint64_t total = 0;
    for (const PackEntry* file : layout.contents) {
        job.sizes.push_back(file->source.empty() ? file->contents.size() : file->size);
        total += job.sizes.back();
    }
    job.load = [&](size_t index) {
        const PackEntry& file = *layout.contents[index];
        LoadedContents loaded;
        if (file.source.empty()) {
            loaded.bytes = file.contents;
        } else {
            loaded.owned = ReadFileContents(file.source);
            loaded.bytes = loaded.owned;
        }
        return loaded;
    };
    job.compress = options.version >= af::FirstPackingVersion && !options.store_only;
    job.level = options.level;
    job.threads = options.threads;
    StoredContents stored;
    job.deliver = [&](size_t index, std::span<const uint8_t> contents, const std::vector<uint8_t>* block) {
        uint8_t* record = &layout.files[layout.content_records[index]];
        const std::span<const uint8_t> bytes = block != nullptr ? std::span<const uint8_t>(*block) : contents;
        uint64_t offset = out.offset();
        if (const std::optional<uint64_t> earlier = stored.Find(bytes, out)) {
            offset = *earlier;
        } else {
            stored.Add(bytes, offset);
            out.Append(bytes);
        }
        af::WriteU32(record + af::RecordDataOffset, Fit32(offset - data_start, "the contents"));
        af::WriteU32(record + af::RecordDataSize, Fit32(contents.size(), "a file"));
        if (block != nullptr) af::WriteU32(record + af::RecordPackedSize, static_cast<uint32_t>(block->size()));
    };
    if (options.progress) job.progress = [&](uint64_t done) { options.progress(done, total); };
    PackContents(job);
}

class MemorySink : public ArchiveSink {
public:
    void Append(std::span<const uint8_t> bytes) override { image.insert(image.end(), bytes.begin(), bytes.end()); }
    void Overwrite(uint64_t offset, std::span<const uint8_t> bytes) override {
        std::copy(bytes.begin(), bytes.end(), image.begin() + static_cast<ptrdiff_t>(offset));
    }
    bool ReadBack(uint64_t offset, std::span<uint8_t> bytes) override {
        if (offset > image.size() || bytes.size() > image.size() - offset) return false;
        std::copy_n(image.begin() + static_cast<ptrdiff_t>(offset), bytes.size(), bytes.begin());
        return true;
    }
    std::vector<uint8_t> image;
};

}  // namespace

void WriteArchive(const PackEntry& root, const PackOptions& options, ArchiveSink& sink) {
    if (options.version > af::HighestVersion) throw PackError("archive versions run from 0 to 4");
    const NameCharset charset = options.version >= 4 ? NameCharsetOf(options.code_page) : NameCharset::Default;
    Layout layout = LayOut(root, options, charset);

    // The header is written last, once the tables' place is known.
    const size_t header_size = options.version >= 4 ? af::HeaderSizeV4 : af::HeaderSize;
    ScramblingWriter out(sink, options.key);
    std::vector<uint8_t> header(header_size, 0);
    out.Append(header);
    const uint64_t data_start = header_size;
    WriteContents(layout, options, data_start, out);

    const uint64_t table_start = (out.offset() + 3) & ~uint64_t{3};
    PadTo4(layout.names);
    const uint64_t file_table_offset = layout.names.size();
    const uint64_t dir_table_offset = file_table_offset + layout.files.size();
    const uint64_t table_size = dir_table_offset + layout.directories.size();
    Fit32(table_start + table_size, "the whole file");
    const uint8_t padding[3] = {};
    out.Append({padding, table_start - out.offset()});
    out.Append(layout.names);
    out.Append(layout.files);
    out.Append(layout.directories);

    header[af::HeaderMagic] = af::Magic0;
    header[af::HeaderMagic + 1] = af::Magic1;
    af::WriteU16(&header[af::HeaderVersion], options.version);
    af::WriteU32(&header[af::HeaderTableSize], static_cast<uint32_t>(table_size));
    af::WriteU32(&header[af::HeaderDataStart], static_cast<uint32_t>(data_start));
    af::WriteU32(&header[af::HeaderNameTableOffset], static_cast<uint32_t>(table_start));
    af::WriteU32(&header[af::HeaderFileTableOffset], static_cast<uint32_t>(file_table_offset));
    af::WriteU32(&header[af::HeaderDirTableOffset], static_cast<uint32_t>(dir_table_offset));
    if (options.version >= 4) af::WriteU32(&header[af::HeaderCodePage], options.code_page);
    out.Overwrite(0, header);
}

std::vector<uint8_t> BuildArchive(const PackEntry& root, const PackOptions& options) {
    MemorySink sink;
    WriteArchive(root, options, sink);
    return std::move(sink.image);
}

}  // namespace kva
