// Parsing strategies over the match finder, and the token writer.
#include "tools/kva/writer/lz_compress.h"

#include <algorithm>
#include <array>
#include <bit>
#include <limits>

#include "archive/archive_format.h"
#include "tools/kva/writer/anchor_match_finder.h"
#include "tools/kva/writer/match_finder.h"
#include "tools/kva/writer/tree_match_finder.h"

namespace kva {

namespace {

// Prices in sixteenths of a byte. In the fast levels a reference costs its
// bytes plus the time it takes to expand, priced in bytes: each token costs
// the expander about what copying a few dozen literals does, and a reference
// from far back waits for memory besides (beyond 64 KB it is rarely in the
// first caches, beyond 1 MB rarely in any). So a reference must save more
// than 2 bytes over literals, one from beyond 64 KB more than 4, one from
// beyond 1 MB more than 20; that costs 3 to 5% in size. The cheapest-parse
// levels price bytes alone, plus a sixteenth of a byte per reference so that
// of two parses of one size the one with fewer tokens wins: against the
// expansion-speed prices, level 9 packs the media 0.6% and a mixed corpus
// 1.7% smaller and expands them a tenth to a fifth slower, still well above
// half of lz4's speed.
constexpr uint32_t PriceOfByte = 16;
constexpr uint32_t MidDistance = uint32_t{1} << 16;
constexpr uint32_t FarDistance = uint32_t{1} << 20;

struct Penalties {
    uint32_t near, mid, far;  // within 64 KB, within 1 MB, beyond
};
constexpr Penalties ForExpansionSpeed{32, 64, 320};
constexpr Penalties ForSize{1, 1, 1};

enum class Parse { Greedy, Lazy, Cheapest };

struct LevelParams {
    Parse parse;
    int chain_depth;  // chain links, or tree steps, walked per position
    int hash_bits;
    uint32_t nice_length;  // a match this long is taken without weighing others
    Penalties penalties;   // what a reference costs beyond its bytes
    // Where nothing matches, one more position is passed over for every
    // this many searched in vain, up to MaxSkip: compressed or random data
    // is not searched at every byte.
    uint32_t misses_per_skip;
};

constexpr size_t MaxSkip = 8;

// Levels 1 to 4 walk hash chains; from 5 on a binary tree (within 64 KB)
// and anchors (beyond) find the matches for the cheapest parse, which pays
// off once many candidates are weighed. Every knob grows with the level, so
// each level costs more than the one below and packs smaller.
constexpr std::array<LevelParams, MaxLevel> Levels = {{
    {Parse::Greedy, 1, 16, 32, ForExpansionSpeed, 16},
    {Parse::Greedy, 4, 17, 64, ForExpansionSpeed, 24},
    {Parse::Lazy, 4, 18, 64, ForExpansionSpeed, 32},
    {Parse::Lazy, 8, 18, 128, ForExpansionSpeed, 48},
    {Parse::Cheapest, 4, 16, 16, ForSize, 6},
    {Parse::Cheapest, 8, 16, 32, ForSize, 8},
    {Parse::Cheapest, 12, 16, 48, ForSize, 10},
    {Parse::Cheapest, 20, 16, 80, ForSize, 12},
    {Parse::Cheapest, 32, 16, 128, ForSize, 16},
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

uint32_t ReferencePrice(uint32_t length, uint32_t distance, const Penalties& penalties) {
    const uint32_t penalty = distance > FarDistance   ? penalties.far
                             : distance > MidDistance ? penalties.mid
                                                      : penalties.near;
    return MatchCost(length, distance) * PriceOfByte + penalty;
}

// What a match saves against writing its bytes as plain literals, in the
// same sixteenths.
int Gain(const Match& m, const Penalties& penalties) {
    return static_cast<int>(m.length * PriceOfByte) - static_cast<int>(ReferencePrice(m.length, m.distance, penalties));
}

// The match among `matches` that saves the most (the longer on a tie).
Match BestByGain(const Match* matches, size_t count, const Penalties& penalties) {
    Match best{0, 0};
    int best_gain = 0;
    for (size_t i = 0; i < count; ++i) {
        const int gain = Gain(matches[i], penalties);
        if (gain > best_gain || (gain == best_gain && gain > 0 && matches[i].length > best.length)) {
            best = matches[i];
            best_gain = gain;
        }
    }
    return best;
}

constexpr size_t MaxCandidates = 64;

// The fast levels' chains reach this far back: their tables stay within the
// processor's caches however long the piece.
constexpr size_t ChainWindow = size_t{1} << 18;

// Parses `in` from `from` on; the bytes before it are only referred to.
void ParseGreedyOrLazy(std::span<const uint8_t> in, size_t from, const LevelParams& params, TokenWriter& writer) {
    MatchFinder finder(in, params.hash_bits, params.chain_depth, ChainWindow);
    Match found[MaxCandidates];
    auto best_at = [&](size_t position) {
        finder.InsertUpTo(position);
        return BestByGain(found, finder.Find(position, 0, found, MaxCandidates), params.penalties);
    };
    size_t position = from;
    size_t literals_from = from;  // literals not yet written run from here to `position`
    size_t misses = 0;            // positions searched in vain since the last reference
    Match current = position < in.size() ? best_at(position) : Match{0, 0};
    while (position < in.size()) {
        if (current.length == 0) {
            // Data that matches nothing for a while (already compressed,
            // random) is searched ever more sparsely, so that a repeat of a
            // dozen bytes is still seen.
            const size_t skip = std::min<size_t>(++misses / params.misses_per_skip, MaxSkip);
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
            if (Gain(next, params.penalties) > Gain(current, params.penalties)) {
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
        : in_(in),
          params_(params),
          escape_(escape),
          writer_(writer),
          finder_(in, params.hash_bits, params.chain_depth, params.nice_length, NearWindow),
          far_(in, std::clamp(static_cast<int>(std::bit_width(in.size() / 4)), 10, 19)) {}

    // Parses from `from` on; the bytes before it are only entered into the
    // finder, to be referred to.
    void Run(size_t from) {
        for (size_t position = 0; position < from; ++position) {
            finder_.Insert(position);
            far_.Insert(position);
        }
        for (size_t start = from; start < in_.size();) {
            const size_t end = std::min(in_.size(), start + Window);
            ParseWindow(start, end);
            start = end;
        }
    }

private:
    static constexpr size_t Window = size_t{1} << 16;
    // The tree finds matches up to this far back, every one a reference with
    // a two-byte distance field; farther ones come from the anchors.
    static constexpr size_t NearWindow = size_t{1} << 16;
    // Every length up to this is tried for each match; longer matches are
    // tried at their full length (and cut at the window's end).
    static constexpr uint32_t AllLengthsUpTo = 40;
    // Anchors lie about four bytes apart and at most MaxSkip positions are
    // passed over; a match rarely begins much farther back than that.
    static constexpr size_t MaxExtendBack = 256;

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
        window_start_ = start;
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
                far_.Insert(position);
                continue;
            }
            // Where nothing has matched for a while (compressed or random
            // data), the tree is searched ever more sparsely, as the greedy
            // parse does; every anchor is still looked up, so a repeat of
            // such data is found wherever it lies.
            const Match far = far_.FindAndInsert(position);
            if (position < next_probe_ && far.length == 0) continue;
            size_t count = finder_.FindAndInsert(position, found, MaxCandidates);
            if (far.length > (count > 0 ? found[count - 1].length : 0)) {
                if (count == MaxCandidates) --count;
                found[count++] = far;
            }
            // Unless the position before found this match already, it may
            // have been passed over here or at the match's source.
            const Match newest = count > 0 ? found[count - 1] : Match{0, 0};
            if (count > 0 && !(last_searched_ + 1 == position && last_longest_.distance == newest.distance))
                ExtendBack(i, newest);
            last_searched_ = position;
            last_longest_ = newest;
            bool useful = false;
            for (size_t k = 0; k < count && !useful; ++k) useful = Gain(found[k], params_.penalties) > 0;
            misses_ = useful ? 0 : misses_ + 1;
            next_probe_ = position + 1 + std::min<size_t>(misses_ / params_.misses_per_skip, MaxSkip);
            if (count == 0) continue;
            const size_t room = span - i;
            const Match& longest = newest;
            if (longest.length >= params_.nice_length) {
                RelaxMatch(i, room, longest.length, longest.distance);
                search_from = position + longest.length;
                continue;
            }
            uint32_t shorter = MinMatchLength - 1;
            for (size_t k = 0; k < count; ++k) {
                const uint32_t top = std::min(found[k].length, AllLengthsUpTo);
                for (uint32_t length = shorter + 1; length <= top && length <= room; ++length)
                    Relax(i + length, here + ReferencePrice(length, found[k].distance, params_.penalties), length, found[k].distance);
                if (found[k].length > top) RelaxMatch(i, room, found[k].length, found[k].distance);
                shorter = found[k].length;
            }
        }
        WritePath(start, span);
    }

    // A match may begin before the position it was found at, where that or
    // its source was passed over or holds no anchor: the same match is tried
    // from each earlier position where the bytes still agree.
    // The earliest start is tried first, so that of two equal prices the
    // longer reference, with fewer literals before it, stands.
    void ExtendBack(size_t i, const Match& m) {
        const size_t position = window_start_ + i;
        size_t extent = 0;
        while (extent < i && extent < MaxExtendBack) {
            const size_t at = position - extent - 1;
            if (at < m.distance || in_[at] != in_[at - m.distance]) break;
            ++extent;
        }
        for (size_t back = extent; back > 0; --back) {
            const uint32_t length = static_cast<uint32_t>(std::min<size_t>(m.length + back, MaxMatchLength));
            RelaxMatch(i - back, steps_.size() - 1 - (i - back), length, m.distance);
        }
    }

    // A match, cut to the window's end when it runs past it.
    void RelaxMatch(size_t i, size_t room, uint32_t length, uint32_t distance) {
        const uint32_t fit = static_cast<uint32_t>(std::min<size_t>(length, room));
        if (fit >= MinMatchLength) Relax(i + fit, steps_[i].cost + ReferencePrice(fit, distance, params_.penalties), fit, distance);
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
    AnchorMatchFinder far_;
    std::vector<Step> steps_;
    std::vector<size_t> path_;
    size_t window_start_ = 0;
    size_t misses_ = 0;         // positions searched in vain since the last useful match
    size_t next_probe_ = 0;     // the next position the tree is searched at
    size_t last_searched_ = 0;
    Match last_longest_{0, 0};  // the longest match found there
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
