/*
 * Reuses table memory within a thread: a destroyed or overwritten table puts its array among at
 * most four spares, and a new table takes the newest spare of exactly its entry count before it
 * allocates.
 */
#include "tools/kva/writer/finder_table.h"

#include <algorithm>
#include <vector>

namespace kva {

namespace {

// Released tables of this thread, the newest last; a handful covers the
// tables of one piece.
struct Spare {
    std::unique_ptr<uint32_t[]> data;
    size_t count;
};
constexpr size_t SparesKept = 4;
thread_local std::vector<Spare> spares;

}  // namespace

FinderTable::FinderTable(size_t count, bool fill_all, uint32_t fill) : count_(std::max<size_t>(count, 1)) {
    const auto same = std::find_if(spares.rbegin(), spares.rend(), [&](const Spare& s) { return s.count == count_; });
    if (same != spares.rend()) {
        data_ = std::move(same->data);
        // `std::next(same).base()` is the forward iterator to the element `same` refers to.
        spares.erase(std::next(same).base());
    } else {
        data_ = std::make_unique_for_overwrite<uint32_t[]>(count_);
    }
    if (fill_all) std::fill_n(data_.get(), count_, fill);
}

FinderTable::~FinderTable() {
    if (!data_) return;
    if (spares.size() == SparesKept) spares.erase(spares.begin());
    spares.push_back({std::move(data_), count_});
}

FinderTable& FinderTable::operator=(FinderTable&& other) noexcept {
    if (this != &other) {
        // The old array moves into a temporary, whose destructor puts it among the spares instead
        // of freeing it.
        FinderTable released(std::move(*this));
        data_ = std::move(other.data_);
        count_ = other.count_;
    }
    return *this;
}

}  // namespace kva
