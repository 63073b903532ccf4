#include "tools/kva/writer/archive_reader.h"

#include "archive/expand_block.h"
#include "tools/kva/writer/read_file.h"

namespace kva {

namespace af = archive_format;

ArchiveReader::~ArchiveReader() {
    if (archive_.mounted) UnmountArchive(archive_);
}

bool ArchiveReader::Open(const std::string& path, const char* key_string, std::string& error) {
    if (!ReadWholeFile(path, image_, error)) return false;
    if (MountArchiveImage(archive_, image_.data(), image_.size(), key_string) != 0) {
        error = "\"" + path + "\" is not an archive this key opens, or its tables are damaged";
        return false;
    }
    return true;
}

bool ArchiveReader::Walk(const std::function<bool(const VisitedEntry&)>& enter,
                         const std::function<bool(const VisitedEntry&)>& leave, std::string& error) const {
    // The mount made sure the folders form a tree. One path is shared by all
    // entries and the folders open are kept on a stack of their own, so a
    // deep chain of folders costs neither a copy of its path per entry nor
    // the call stack.
    struct Level {
        DirectoryCursor directory;
        uint32_t next;
        FileRecord record;  // the folder's own, for `leave`
    };
    std::vector<Level> levels{{RootDirectory, 0, {}}};
    std::vector<std::string> path;
    error.clear();
    while (!levels.empty()) {
        Level& level = levels.back();
        if (level.next == DirectoryRecordCount(archive_, level.directory)) {
            const FileRecord record = level.record;
            levels.pop_back();
            if (levels.empty()) break;  // the root has no entry of its own
            if (!leave(VisitedEntry{path, record})) return false;
            path.pop_back();
            continue;
        }
        const FileRecord record =
            ReadFileRecord(archive_, RecordAt(archive_, DirectoryFirstRecord(archive_, level.directory), level.next++));
        path.emplace_back(WrittenNameOf(archive_, record));
        if (!enter(VisitedEntry{path, record})) return false;
        if (record.IsDirectory()) {
            levels.push_back({record.data_offset, 0, record});
        } else {
            path.pop_back();
        }
    }
    return true;
}

uint64_t ArchiveReader::FileBytes() const {
    uint64_t total = 0;
    std::string ignored;
    const bool walked = Walk(
        [&](const VisitedEntry& entry) {
            if (!entry.record.IsDirectory()) total += entry.record.data_size;
            return true;
        },
        [](const VisitedEntry&) { return true; }, ignored);
    return walked ? total : 0;
}

bool ArchiveReader::Contents(const FileRecord& record, std::vector<uint8_t>& out, std::string& damage) const {
    const uint64_t start = uint64_t{archive_.data_start} + record.data_offset;
    const uint64_t stored = record.IsPacked() ? record.packed_size : record.data_size;
    if (start > image_.size() || stored > image_.size() - start) {
        damage = "its data lies past the end of the archive";
        return false;
    }
    const uint8_t* data = image_.data() + start;
    if (!record.IsPacked()) {
        out.assign(data, data + stored);
        return true;
    }
    BlockHead head;
    if (!ReadBlockHead(data, stored, head) || head.block_size != record.packed_size ||
        head.expanded_size != record.data_size) {
        damage = "its compressed block's head disagrees with its record";
        return false;
    }
    // No token expands to more than 8195 bytes out of 4, so a larger size
    // claims more than the block could hold.
    if (head.expanded_size / 2049 > head.block_size) {
        damage = "its compressed block claims an impossible size";
        return false;
    }
    out.assign(record.data_size, 0);
    if (ExpandBlock(data, stored, out.data(), out.size()) != static_cast<int64_t>(record.data_size)) {
        damage = "its compressed block is damaged";
        return false;
    }
    return true;
}

std::string JoinArchivePath(const std::vector<std::string>& path) {
    std::string joined;
    for (const std::string& name : path) {
        if (!joined.empty()) joined += '\\';
        joined += name;
    }
    return joined;
}

}  // namespace kva
