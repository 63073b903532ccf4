// The tables of the match finders. A thread keeps the tables it has
// released for the next piece it compresses: fresh memory costs the kernel a
// fault and a page of zeros for every 4 KB, about as much as filling a table
// from the finder's own writes. Entries are filled only when asked, since a
// finder writes most of them before it reads them.
#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>

namespace kva {

class FinderTable {
public:
    FinderTable() = default;
    // `count` entries, each `fill` when `fill_all` is set, else unset.
    FinderTable(size_t count, bool fill_all, uint32_t fill = 0xFFFFFFFFu);
    ~FinderTable();
    FinderTable(FinderTable&& other) noexcept : data_(std::move(other.data_)), count_(other.count_) {}
    FinderTable(const FinderTable&) = delete;
    FinderTable& operator=(const FinderTable&) = delete;
    FinderTable& operator=(FinderTable&& other) noexcept;

    uint32_t& operator[](size_t index) { return data_[index]; }
    uint32_t operator[](size_t index) const { return data_[index]; }

private:
    std::unique_ptr<uint32_t[]> data_;
    size_t count_ = 0;
};

}  // namespace kva
