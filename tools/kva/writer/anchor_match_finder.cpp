#include "tools/kva/writer/anchor_match_finder.h"

#include <algorithm>
#include <cstring>

namespace kva {

namespace {
constexpr size_t AnchorBytes = 8;
// The top two hash bits zero: one position in four. Against one in eight this
// finds a text corpus 2% and a program 1% smaller for no more time; one in
// two gains another 1% for a fifth more time.
constexpr int AnchorShift = 62;
constexpr size_t LookAhead = 32;
}  // namespace

AnchorMatchFinder::AnchorMatchFinder(std::span<const uint8_t> input, int table_bits)
    : input_(input), table_shift_(AnchorShift - table_bits), table_(size_t{1} << table_bits, true, None) {}

uint64_t AnchorMatchFinder::Hash(size_t position) const {
    uint64_t bytes;
    memcpy(&bytes, input_.data() + position, AnchorBytes);
    return bytes * 0x9E3779B97F4A7C15ull;
}

size_t AnchorMatchFinder::Slot(uint64_t hash) const {
    return static_cast<size_t>(hash >> table_shift_) & ((size_t{1} << (AnchorShift - table_shift_)) - 1);
}

uint32_t* AnchorMatchFinder::AnchorSlot(size_t position) {
    // The slot of the anchor a little ahead is fetched from memory while
    // the parse works up to it.
    if (position + LookAhead + AnchorBytes <= input_.size()) {
        const uint64_t ahead = Hash(position + LookAhead);
        if ((ahead >> AnchorShift) == 0) __builtin_prefetch(&table_[Slot(ahead)]);
    }
    if (position + AnchorBytes > input_.size()) return nullptr;
    const uint64_t hash = Hash(position);
    return (hash >> AnchorShift) == 0 ? &table_[Slot(hash)] : nullptr;
}

void AnchorMatchFinder::Insert(size_t position) {
    if (uint32_t* slot = AnchorSlot(position)) *slot = static_cast<uint32_t>(position);
}

Match AnchorMatchFinder::FindAndInsert(size_t position) {
    uint32_t* anchor = AnchorSlot(position);
    if (anchor == nullptr) return {0, 0};
    const uint8_t* p = input_.data();
    uint32_t& slot = *anchor;
    const uint32_t candidate = slot;
    slot = static_cast<uint32_t>(position);
    if (candidate == None || candidate >= position || position - candidate > MaxMatchDistance) return {0, 0};
    const auto limit = static_cast<uint32_t>(std::min<size_t>(MaxMatchLength, input_.size() - position));
    const uint32_t length = CommonLength(p + candidate, p + position, 0, limit);
    if (length < MinMatchLength) return {0, 0};
    return {length, static_cast<uint32_t>(position - candidate)};
}

}  // namespace kva
