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
    std::vector<std::string> path;
    std::vector<uint8_t> seen;
    return WalkFolder(RootDirectory, path, seen, enter, leave, error);
}

bool ArchiveReader::WalkFolder(DirectoryCursor cursor, std::vector<std::string>& path, std::vector<uint8_t>& seen,
                               const std::function<bool(const VisitedEntry&)>& enter,
                               const std::function<bool(const VisitedEntry&)>& leave, std::string& error) const {
    // The mount checked every directory record; a folder reached twice would
    // make the walk endless.
    const size_t slot = cursor / af::DirectoryRecordSize;
    if (cursor % af::DirectoryRecordSize != 0 || (slot < seen.size() && seen[slot])) {
        error = "the folder \"" + JoinArchivePath(path) + "\" is listed more than once";
        return false;
    }
    if (slot >= seen.size()) seen.resize(slot + 1, 0);
    seen[slot] = 1;
    const uint32_t count = DirectoryRecordCount(archive_, cursor);
    const uint32_t first = DirectoryFirstRecord(archive_, cursor);
    for (uint32_t i = 0; i < count; ++i) {
        VisitedEntry entry{path, ReadFileRecord(archive_, RecordAt(archive_, first, i))};
        entry.path.emplace_back(WrittenNameOf(archive_, entry.record));
        if (!enter(entry)) return false;
        if (entry.record.IsDirectory()) {
            path.push_back(entry.path.back());
            const bool ok = WalkFolder(entry.record.data_offset, path, seen, enter, leave, error);
            path.pop_back();
            if (!ok) return false;
            if (!leave(entry)) return false;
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
