// Test helper: the back-references of a compressed block, read token by
// token, so tests can see which lengths and distances the compressor chose.
#pragma once
#include <cstdint>
#include <vector>

#include "archive/archive_format.h"

struct Reference {
    uint32_t length;
    uint32_t distance;
};

inline std::vector<Reference> ReferencesOf(const std::vector<uint8_t>& block) {
    std::vector<Reference> refs;
    const uint8_t escape = block[8];
    size_t i = archive_format::BlockHeadSize;
    while (i < block.size()) {
        if (block[i++] != escape) continue;
        const uint8_t code = block[i++];
        if (code == escape) continue;
        const uint32_t c = code > escape ? code - 1u : code;
        uint32_t length = c >> 3;
        if (c & 4) length |= uint32_t{block[i++]} << 5;
        uint32_t distance = 0;
        for (uint32_t k = 0; k <= (c & 3); ++k) distance |= uint32_t{block[i++]} << (8 * k);
        refs.push_back({length + 4, distance + 1});
    }
    return refs;
}
