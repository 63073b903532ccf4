// Parsing strategies over the match finder, and the token writer.
#include "tools/kva/writer/lz_compress.h"

#include <algorithm>
#include <array>
#include <limits>

#include "archive/archive_format.h"
#include "tools/kva/writer/match_finder.h"
#include "tools/kva/writer/tree_match_finder.h"

namespace kva {

namespace {

enum class Parse { Greedy, Lazy, Cheapest };

struct LevelParams {
    Parse parse;
    int chain_depth;  // chain links, or tree steps, walked per position
    int hash_bits;
    uint32_t nice_length;  // a match this long is taken without weighing others
};

// Levels 1 to 4 walk hash chains; from 5 on a binary tree finds the matches
// for the cheapest parse, which pays off once many candidates are weighed.
constexpr std::array<LevelParams, MaxLevel> Levels = {{
    {Parse::Greedy, 1, 16, 32},
    {Parse::Greedy, 4, 17, 64},
    {Parse::Lazy, 4, 18, 64},
    {Parse::Lazy, 8, 18, 128},
    {Parse::Cheapest, 4, 20, 16},
    {Parse::Cheapest, 8, 20, 32},
    {Parse::Cheapest, 16, 20, 64},
    {Parse::Cheapest, 24, 20, 96},
    {Parse::Cheapest, 32, 20, 128},
}};

// Lengths above this need the extra length byte.
constexpr uint32_t ShortLengthMax = 35;

uint32_t DistanceBytes(uint32_t distance) { return distance <= 256 ? 1 : distance <= 65536 ? 2 : 3; }

// Bytes a back-reference takes: escape, code, [length byte], distance field.
uint32_t MatchCost(uint32_t length, uint32_t distance) {
    return 2 + (length > ShortLengthMax ? 1 : 0) + DistanceBytes(distance);
}

class TokenWriter {
public:
    TokenWriter(std::vector<uint8_t>& out, uint8_t escape) : out_(out), escape_(escape) {}

    void Literal(uint8_t byte) {
        out_.push_back(byte);
        if (byte == escape_) out_.push_back(byte);
    }

    void Reference(uint32_t length, uint32_t distance) {
        const uint32_t extra = length - MinMatchLength;
        const uint32_t field = distance - 1;
        const uint32_t field_code = field < 0x100 ? 0 : field < 0x10000 ? 1 : 2;
        uint32_t code = field_code;
        if (length <= ShortLengthMax) {
            code |= extra << 3;
        } else {
            code |= ((extra & 31) << 3) | 4;
        }
        // Codes skip the escape value so a doubled escape stays a literal.
        out_.push_back(escape_);
        out_.push_back(static_cast<uint8_t>(code >= escape_ ? code + 1 : code));
        if (length > ShortLengthMax) out_.push_back(static_cast<uint8_t>(extra >> 5));
        for (uint32_t i = 0; i <= field_code; ++i) out_.push_back(static_cast<uint8_t>(field >> (8 * i)));
    }

private:
    std::vector<uint8_t>& out_;
    uint8_t escape_;
};

// Prices in sixteenths of a byte. A reference costs its bytes plus the time
// it takes to expand, priced in bytes: each token costs the expander about
// what copying a few dozen literals does, and a reference from far back waits
// for memory besides (beyond 64 KB it is rarely in the first caches, beyond
// 1 MB rarely in any). So a reference must save more than 2 bytes over
// literals, one from beyond 64 KB more than 4, one from beyond 1 MB more
// than 20. Measured against prices of half a byte (one and a half beyond
// 64 KB): the media expand a third faster and a mixed corpus a tenth faster,
// for 3 to 5% more bytes, and the ratio stays above lz4's best.
constexpr uint32_t PriceOfByte = 16;
constexpr uint32_t NearReferencePenalty = 32;
constexpr uint32_t MidReferencePenalty = 64;
constexpr uint32_t FarReferencePenalty = 320;
constexpr uint32_t MidDistance = uint32_t{1} << 16;
constexpr uint32_t FarDistance = uint32_t{1} << 20;

uint32_t ReferencePrice(uint32_t length, uint32_t distance) {
    const uint32_t penalty = distance > FarDistance   ? FarReferencePenalty
                             : distance > MidDistance ? MidReferencePenalty
                                                      : NearReferencePenalty;
    return MatchCost(length, distance) * PriceOfByte + penalty;
}

// What a match saves against writing its bytes as plain literals, in the
// same sixteenths.
int Gain(const Match& m) {
    return static_cast<int>(m.length * PriceOfByte) - static_cast<int>(ReferencePrice(m.length, m.distance));
}

// The match among `matches` that saves the most (the longer on a tie).
Match BestByGain(const Match* matches, size_t count) {
    Match best{0, 0};
    int best_gain = 0;
    for (size_t i = 0; i < count; ++i) {
        const int gain = Gain(matches[i]);
        if (gain > best_gain || (gain == best_gain && gain > 0 && matches[i].length > best.length)) {
            best = matches[i];
            best_gain = gain;
        }
    }
    return best;
}

constexpr size_t MaxCandidates = 64;

// Parses `in` from `from` on; the bytes before it are only referred to.
void ParseGreedyOrLazy(std::span<const uint8_t> in, size_t from, const LevelParams& params, TokenWriter& writer) {
    MatchFinder finder(in, params.hash_bits, params.chain_depth);
    Match found[MaxCandidates];
    auto best_at = [&](size_t position) {
        finder.InsertUpTo(position);
        return BestByGain(found, finder.Find(position, 0, found, MaxCandidates));
    };
    size_t position = from;
    size_t literals_from = from;  // literals not yet written run from here to `position`
    size_t misses = 0;            // positions searched in vain since the last reference
    Match current = position < in.size() ? best_at(position) : Match{0, 0};
    while (position < in.size()) {
        if (current.length == 0) {
            // Data that matches nothing for a while (already compressed,
            // random) is searched ever more sparsely: one more position is
            // passed over for every 32 searched in vain, up to 8, so a
            // repeat of a dozen bytes is still seen.
            const size_t skip = std::min<size_t>(++misses >> 5, 8);
            ++position;
            if (skip > 0) {
                finder.InsertUpTo(position);
                position = std::min(in.size(), position + skip);
                finder.SkipTo(position);
            }
            current = position < in.size() ? best_at(position) : Match{0, 0};
            continue;
        }
        misses = 0;
        if (params.parse == Parse::Lazy && current.length < params.nice_length && position + 1 < in.size()) {
            // One step of lookahead: a better match starting one byte later
            // pays for the literal written in its place.
            const Match next = best_at(position + 1);
            if (Gain(next) > Gain(current)) {
                ++position;
                current = next;
                continue;
            }
        }
        // A match found after positions passed over may begin earlier (at
        // the longest length, it moves back and leaves its end to the next).
        while (position > literals_from && current.distance < position &&
               in[position - 1] == in[position - 1 - current.distance]) {
            --position;
            if (current.length < MaxMatchLength) ++current.length;
        }
        for (; literals_from < position; ++literals_from) writer.Literal(in[literals_from]);
        writer.Reference(current.length, current.distance);
        position += current.length;
        literals_from = position;
        current = position < in.size() ? best_at(position) : Match{0, 0};
    }
    for (; literals_from < in.size(); ++literals_from) writer.Literal(in[literals_from]);
}

// Cheapest parse: in windows of the input, the price of reaching every
// position is relaxed forward through literals and every useful match length,
// then the cheapest path is written out.
class CheapestParser {
public:
    CheapestParser(std::span<const uint8_t> in, const LevelParams& params, uint8_t escape, TokenWriter& writer)
        : in_(in), params_(params), escape_(escape), writer_(writer), finder_(in, params.hash_bits, params.chain_depth, params.nice_length) {}

    // Parses from `from` on; the bytes before it are only entered into the
    // finder, to be referred to.
    void Run(size_t from) {
        for (size_t position = 0; position < from; ++position) finder_.Insert(position);
        for (size_t start = from; start < in_.size();) {
            const size_t end = std::min(in_.size(), start + Window);
            ParseWindow(start, end);
            start = end;
        }
    }

private:
    static constexpr size_t Window = size_t{1} << 16;
    // Every length up to this is tried for each match; longer matches are
    // tried at their full length (and cut at the window's end).
    static constexpr uint32_t AllLengthsUpTo = 40;

    struct Step {
        uint32_t cost;
        uint32_t length;    // 1: a literal
        uint32_t distance;  // 0 for a literal
    };

    void Relax(size_t target, uint32_t cost, uint32_t length, uint32_t distance) {
        if (cost < steps_[target].cost) steps_[target] = {cost, length, distance};
    }

    void ParseWindow(size_t start, size_t end) {
        const size_t span = end - start;
        steps_.assign(span + 1, Step{std::numeric_limits<uint32_t>::max(), 0, 0});
        steps_[0].cost = 0;
        Match found[MaxCandidates];
        size_t search_from = start;  // positions inside a long match are not searched
        for (size_t i = 0; i < span; ++i) {
            const size_t position = start + i;
            const uint32_t here = steps_[i].cost;
            Relax(i + 1, here + (in_[position] == escape_ ? 2 : 1) * PriceOfByte, 1, 0);
            if (position < search_from) {
                finder_.Insert(position);
                continue;
            }
            const size_t count = finder_.FindAndInsert(position, found, MaxCandidates);
            if (count == 0) continue;
            const size_t room = span - i;
            const Match& longest = found[count - 1];
            if (longest.length >= params_.nice_length) {
                RelaxMatch(i, room, longest.length, longest.distance);
                search_from = position + longest.length;
                continue;
            }
            uint32_t shorter = MinMatchLength - 1;
            for (size_t k = 0; k < count; ++k) {
                const uint32_t top = std::min(found[k].length, AllLengthsUpTo);
                for (uint32_t length = shorter + 1; length <= top && length <= room; ++length)
                    Relax(i + length, here + ReferencePrice(length, found[k].distance), length, found[k].distance);
                if (found[k].length > top) RelaxMatch(i, room, found[k].length, found[k].distance);
                shorter = found[k].length;
            }
        }
        WritePath(start, span);
    }

    // A match, cut to the window's end when it runs past it.
    void RelaxMatch(size_t i, size_t room, uint32_t length, uint32_t distance) {
        const uint32_t fit = static_cast<uint32_t>(std::min<size_t>(length, room));
        if (fit >= MinMatchLength) Relax(i + fit, steps_[i].cost + ReferencePrice(fit, distance), fit, distance);
    }

    void WritePath(size_t start, size_t span) {
        path_.clear();
        for (size_t at = span; at > 0; at -= steps_[at].length) path_.push_back(at);
        for (auto it = path_.rbegin(); it != path_.rend(); ++it) {
            const Step& step = steps_[*it];
            if (step.distance == 0) {
                writer_.Literal(in_[start + *it - 1]);
            } else {
                writer_.Reference(step.length, step.distance);
            }
        }
    }

    std::span<const uint8_t> in_;
    const LevelParams& params_;
    uint8_t escape_;
    TokenWriter& writer_;
    TreeMatchFinder finder_;
    std::vector<Step> steps_;
    std::vector<size_t> path_;
};

}  // namespace

uint8_t LeastFrequentByte(std::span<const uint8_t> input) {
    std::array<uint64_t, 256> counts{};
    for (uint8_t byte : input) ++counts[byte];
    return static_cast<uint8_t>(std::min_element(counts.begin(), counts.end()) - counts.begin());
}

size_t PieceCount(size_t size) { return (size + PieceSize - 1) / PieceSize; }

std::vector<uint8_t> CompressPiece(std::span<const uint8_t> input, size_t index, uint8_t escape, int level) {
    const size_t start = index * PieceSize;
    const size_t end = std::min(input.size(), start + PieceSize);
    const size_t reach_from = start - std::min(start, PieceReach);
    // The finder sees the piece and the bytes it may reach back to, no more.
    const std::span<const uint8_t> seen = input.subspan(reach_from, end - reach_from);
    LevelParams params = Levels[std::clamp(level, MinLevel, MaxLevel) - 1];
    // A small input needs no large hash table.
    int bits_for_size = 10;
    while (bits_for_size < params.hash_bits && (size_t{1} << bits_for_size) < seen.size()) ++bits_for_size;
    params.hash_bits = bits_for_size;

    std::vector<uint8_t> tokens;
    tokens.reserve(end - start + (end - start) / 128 + 64);
    TokenWriter writer(tokens, escape);
    if (params.parse == Parse::Cheapest) {
        CheapestParser(seen, params, escape, writer).Run(start - reach_from);
    } else {
        ParseGreedyOrLazy(seen, start - reach_from, params, writer);
    }
    return tokens;
}

std::vector<uint8_t> JoinPieces(size_t input_size, uint8_t escape, std::span<const std::vector<uint8_t>> pieces) {
    size_t size = archive_format::BlockHeadSize;
    for (const std::vector<uint8_t>& piece : pieces) size += piece.size();
    std::vector<uint8_t> block(archive_format::BlockHeadSize);
    block.reserve(size);
    for (const std::vector<uint8_t>& piece : pieces) block.insert(block.end(), piece.begin(), piece.end());
    archive_format::WriteU32(block.data(), static_cast<uint32_t>(input_size));
    archive_format::WriteU32(block.data() + 4, static_cast<uint32_t>(block.size()));
    block[8] = escape;
    return block;
}

std::vector<uint8_t> CompressBlock(std::span<const uint8_t> input, int level) {
    if (input.size() > MaxBlockInput) throw std::length_error("input too large for one compressed block");
    const uint8_t escape = LeastFrequentByte(input);
    std::vector<std::vector<uint8_t>> pieces(PieceCount(input.size()));
    for (size_t i = 0; i < pieces.size(); ++i) pieces[i] = CompressPiece(input, i, escape, level);
    return JoinPieces(input.size(), escape, pieces);
}

}  // namespace kva
