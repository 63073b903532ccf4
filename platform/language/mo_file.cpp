// Reading compiled message catalogs; see mo_file.h.
#include "platform/language/mo_file.h"

#include <cstdint>
#include <cstring>
#include <utility>

namespace kit {
namespace {

constexpr uint32_t kMagic = 0x950412de;
constexpr uint32_t kMagicSwapped = 0xde120495;
constexpr size_t kHeaderBytes = 20;   // magic, revision, count, two table offsets

// Reverses the four bytes: 0x950412de becomes 0xde120495, which is how the magic number of a
// catalog in the other byte order reads.
uint32_t Swap(uint32_t x) { return x >> 24 | (x >> 8 & 0xFF00) | (x << 8 & 0xFF0000) | x << 24; }

}  // namespace

// Checks no bounds itself: callers pass offsets inside the header or inside a table that Load has
// accepted. The memcpy allows unaligned offsets.
uint32_t MoFile::Word(size_t at) const {
    uint32_t word;
    std::memcpy(&word, bytes_.data() + at, sizeof word);
    return swapped_ ? Swap(word) : word;
}

bool MoFile::Load(std::string bytes) {
    bytes_ = std::move(bytes);
    // With a count of zero Find's search range is empty, so a failure below, even after an earlier
    // good load, leaves nothing to look up.
    count_ = 0;
    if (bytes_.size() < kHeaderBytes) return false;
    uint32_t magic;
    std::memcpy(&magic, bytes_.data(), sizeof magic);
    if (magic != kMagic && magic != kMagicSwapped) return false;
    // Must be set before the reads below, since Word swaps according to it.
    swapped_ = magic == kMagicSwapped;
    const uint64_t count = Word(8), originals = Word(12), translations = Word(16);
    // Each table holds `count` pairs of 32-bit words (length, offset).
    const uint64_t table_bytes = count * 8;
    // The sums are 64-bit, so huge counts or offsets in a damaged file cannot wrap round and pass.
    if (originals + table_bytes > bytes_.size() || translations + table_bytes > bytes_.size()) return false;
    count_ = static_cast<uint32_t>(count);
    originals_ = static_cast<uint32_t>(originals);
    translations_ = static_cast<uint32_t>(translations);
    return true;
}

bool MoFile::Entry(uint32_t table, uint32_t index, std::string_view& text) const {
    const uint64_t length = Word(table + size_t{index} * 8), offset = Word(table + size_t{index} * 8 + 4);
    // Equality fails too, because the terminating zero needs a byte of its own: offset 10 and
    // length 5 take at least 16 bytes.
    if (offset + length >= bytes_.size() || bytes_[offset + length] != '\0') return false;
    text = std::string_view(bytes_.data() + offset, length);
    return true;
}

const char* MoFile::Find(std::string_view msgid) const {
    // msgfmt sorts the originals by their bytes: a binary search finds one.
    uint32_t low = 0, high = count_;
    while (low < high) {
        const uint32_t middle = low + (high - low) / 2;
        std::string_view original;
        if (!Entry(originals_, middle, original)) return nullptr;
        const int order = original.compare(msgid);
        if (order == 0) {
            std::string_view translation;
            // An empty translation shows the text as written.
            if (!Entry(translations_, middle, translation) || translation.empty()) return nullptr;
            // Entry has checked the zero behind this text, so the bare pointer into bytes_ works
            // as a C string.
            return translation.data();
        }
        if (order < 0) low = middle + 1;
        else high = middle;
    }
    return nullptr;
}

}  // namespace kit
