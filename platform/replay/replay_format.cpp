// The replay file: encoding and checked decoding (docs/replay-format.md).
// Every number is little-endian whatever the machine; floats are stored as
// their IEEE 754 bits, so a replay reads the same everywhere.
#include <algorithm>
#include <cstring>

#include "platform/replay/replay_format.h"

namespace kit {
namespace {

// The bits of one value read as another of the same size (std::bit_cast,
// which the browser build's standard library lacks).
template <typename To, typename From>
To BitsAs(const From& from) {
    static_assert(sizeof(To) == sizeof(From));
    To to;
    std::memcpy(&to, &from, sizeof to);
    return to;
}

// Eight bytes of magic, two of format version and two of header size come before it.
constexpr size_t kVersionAt = 12;
constexpr int kMaxPhase = 5;

// Appends to a vector the caller owns, which must outlive the writer. EncodeReplay relies on
// seeing the same bytes when it computes checksums between writes.
class Writer {
public:
    explicit Writer(std::vector<uint8_t>& out) : out_(out) {}
    // Keeps the low eight bits only, so a value of -1 is stored as 0xFF.
    void U8(uint32_t value) { out_.push_back(static_cast<uint8_t>(value)); }
    void U16(uint32_t value) {
        U8(value & 0xFF);
        U8(value >> 8 & 0xFF);
    }
    void U32(uint32_t value) {
        U16(value & 0xFFFF);
        U16(value >> 16);
    }
    void F32(float value) { U32(BitsAs<uint32_t>(value)); }
    void F64(double value) {
        const uint64_t bits = BitsAs<uint64_t>(value);
        U32(static_cast<uint32_t>(bits));
        U32(static_cast<uint32_t>(bits >> 32));
    }
    void Bytes(const void* bytes, size_t size) {
        const auto* from = static_cast<const uint8_t*>(bytes);
        out_.insert(out_.end(), from, from + size);
    }
    // Unsigned LEB128: seven bits a byte, lowest first, the top bit set on
    // every byte but the last.
    void Varint(uint32_t value) {
        // 300 is written as AC 02: its low seven bits, 2C, with the top bit set, then the
        // remaining 2. Zero takes one byte.
        while (value >= 0x80) {
            U8((value & 0x7F) | 0x80);
            value >>= 7;
        }
        U8(value);
    }
    // Nine fields of four bytes, 36 in all; the order must match Reader::Object.
    void Object(const KitReplayObject& object) {
        F32(object.x);
        F32(object.y);
        U32(static_cast<uint32_t>(object.left));
        U32(static_cast<uint32_t>(object.top));
        U32(static_cast<uint32_t>(object.right));
        U32(static_cast<uint32_t>(object.bottom));
        F32(object.vx);
        F32(object.vy);
        U32(static_cast<uint32_t>(object.state));
    }
    size_t Size() const { return out_.size(); }

private:
    std::vector<uint8_t>& out_;
};

// Reads within the bytes it was given; a read past the end sets `short_`
// and yields zeros, so callers test once after a group of reads.
class Reader {
public:
    explicit Reader(std::span<const uint8_t> bytes) : bytes_(bytes) {}
    uint32_t U8() {
        if (at_ >= bytes_.size()) {
            short_ = true;
            return 0;
        }
        return bytes_[at_++];
    }
    uint32_t U16() {
        // The low half is read in a statement of its own because C++ does not fix the order in
        // which the operands of `|` are evaluated.
        uint32_t low = U8();
        return low | U8() << 8;
    }
    uint32_t U32() {
        uint32_t low = U16();
        return low | U16() << 16;
    }
    float F32() { return BitsAs<float>(U32()); }
    double F64() {
        uint64_t low = U32();
        return BitsAs<double>(low | static_cast<uint64_t>(U32()) << 32);
    }
    // False for an encoding longer than it needs or beyond 32 bits.
    bool Varint(uint32_t& value) {
        value = 0;
        for (int shift = 0; shift < 35; shift += 7) {
            const uint32_t byte = U8();
            if (short_) return false;
            // The fifth byte can supply only bits 28 to 31, so any of its next three bits would be
            // lost in the shift.
            if (shift == 28 && (byte & 0x70)) return false;
            value |= (byte & 0x7F) << shift;
            // A last byte of zero after the first adds nothing, so 80 00 is refused while a lone
            // 00 is the proper form of zero. Each value thus has one encoding.
            if (!(byte & 0x80)) return shift == 0 || byte != 0;
        }
        return false;
    }
    KitReplayObject Object() {
        KitReplayObject object;
        object.x = F32();
        object.y = F32();
        object.left = static_cast<int32_t>(U32());
        object.top = static_cast<int32_t>(U32());
        object.right = static_cast<int32_t>(U32());
        object.bottom = static_cast<int32_t>(U32());
        object.vx = F32();
        object.vy = F32();
        object.state = static_cast<int32_t>(U32());
        return object;
    }
    bool Short() const { return short_; }
    size_t At() const { return at_; }
    // Zero after a short read, so a count compared with it fails as well.
    size_t Left() const { return short_ ? 0 : bytes_.size() - at_; }

private:
    std::span<const uint8_t> bytes_;
    size_t at_ = 0;
    bool short_ = false;
};

// Works out, at compile time, the effect of each byte value on the checksum, so that Crc32 needs
// one lookup per byte instead of eight shifts.
constexpr std::array<uint32_t, 256> MakeCrcTable() {
    std::array<uint32_t, 256> table{};
    for (uint32_t n = 0; n < 256; ++n) {
        uint32_t c = n;
        for (int k = 0; k < 8; ++k) c = c & 1 ? 0xEDB88320u ^ (c >> 1) : c >> 1;
        table[n] = c;
    }
    return table;
}
constexpr std::array<uint32_t, 256> kCrcTable = MakeCrcTable();

// Must write exactly ReplayHeaderSize bytes in the order DecodeReplay reads them, since the
// decoder looks for the checksum at that fixed offset.
void EncodeHeader(const KitReplayStart& start, Writer& out) {
    out.Bytes(ReplayMagic, sizeof ReplayMagic);
    out.U16(ReplayFormatVersion);
    out.U16(ReplayHeaderSize);
    char version[KitReplayVersionSize] = {};
    // The last byte stays zero, so the stored text always ends. Bytes after the terminator are
    // copied as they stand and the decoder refuses non-zero ones, so `start.game_version` must be
    // zero-filled.
    std::memcpy(version, start.game_version, KitReplayVersionSize - 1);
    out.Bytes(version, sizeof version);
    out.U8(static_cast<uint32_t>(start.speed));
    out.U8(static_cast<uint32_t>(start.cpu_level));
    uint32_t flags = 0;
    uint32_t bit = 1;
    // Entry i goes to bit i: with only entries 0 and 2 set, the byte is 5.
    for (int set : start.mode_flags) {
        if (set) flags |= bit;
        bit <<= 1;
    }
    out.U8(flags);
    out.U8(static_cast<uint32_t>(start.start_phase));
    out.U8(start.drift_right ? 1 : 0);
    out.U8(0);
    out.U16(start.keys_held_before);
    out.F32(start.fade_level);
    out.U32(static_cast<uint32_t>(start.rollup_countdown));
    // Any cell outside 0 to 99 is stored as FF, which the decoder reads back as -1.
    for (int cell : start.layout) out.U8(static_cast<uint32_t>(cell < 0 || cell > 99 ? -1 : cell) & 0xFF);
    for (uint8_t contact : start.contact) out.U8(contact);
    out.Object(start.ball);
    out.Object(start.paddle[0]);
    out.Object(start.paddle[1]);
    for (uint32_t word : start.random_state) out.U32(word);
}

// Gives a std::string, so that the caller can append a C string with `+`.
std::string Describe(const char* what) { return what; }

}  // namespace

// Inverting on entry undoes the inversion of the previous result, which is what lets a checksum
// continue over a second piece. Start with 0.
uint32_t Crc32(uint32_t crc, std::span<const uint8_t> bytes) {
    crc = ~crc;
    for (uint8_t byte : bytes) crc = kCrcTable[(crc ^ byte) & 0xFF] ^ (crc >> 8);
    return ~crc;
}

// Writes the header and its checksum, the runs, the checks, the end record and a second checksum.
// Ranges are not tested here, so values the decoder refuses can still be written.
std::vector<uint8_t> EncodeReplay(const Replay& replay) {
    std::vector<uint8_t> bytes;
    // An estimate only: a run shorter than 128 frames takes three bytes, a longer one more, and
    // the vector grows if needed.
    bytes.reserve(ReplayHeaderSize + 3 * replay.runs.size() + 24 * replay.checks.size() + 64);
    Writer out(bytes);
    EncodeHeader(replay.start, out);
    // The checksum is computed before U32 appends it, so it covers the header alone.
    out.U32(Crc32(0, bytes));

    out.U32(static_cast<uint32_t>(replay.runs.size()));
    for (const KeyRun& run : replay.runs) {
        out.Varint(run.frames);
        out.U16(run.keys);
    }
    // Kept as an offset, because the vector may move its storage as it grows.
    const size_t checked_from = out.Size();
    out.U32(static_cast<uint32_t>(replay.checks.size()));
    for (const ReplayCheck& check : replay.checks)
        for (uint32_t part : check.parts) out.U32(part);
    out.U32(replay.end.frames);
    for (double score : replay.end.score) out.F64(score);
    for (double combo : replay.end.combo) out.F64(combo);
    out.U8(static_cast<uint32_t>(replay.end.result) & 0xFF);
    out.U8(static_cast<uint32_t>(replay.end.ending));
    out.U16(0);
    out.U32(Crc32(0, std::span<const uint8_t>(bytes).subspan(checked_from)));
    return bytes;
}

// `out` is filled as the reading proceeds and may be half written on any other verdict, so use it
// only when the answer is Good.
ReplayVerdict DecodeReplay(std::span<const uint8_t> bytes, const char* game_version, Replay& out,
                           std::string& why) {
    auto damaged = [&](const char* what) {
        why = Describe("damaged: ") + what;
        return ReplayVerdict::Damaged;
    };
    out = Replay{};
    if (bytes.size() < sizeof ReplayMagic || std::memcmp(bytes.data(), ReplayMagic, sizeof ReplayMagic) != 0) {
        why = "not a Tessel replay";
        return ReplayVerdict::OtherFormat;
    }
    Reader in(bytes);
    // The magic was compared on the raw bytes; this only brings the reader level with it.
    for (size_t i = 0; i < sizeof ReplayMagic; ++i) in.U8();
    const uint32_t format = in.U16();
    if (in.Short()) return damaged("cut short in its header");
    // Decided before the header's size and checksum are looked at, because those follow the layout
    // of this format version only.
    if (format != ReplayFormatVersion) {
        why = "replay format version " + std::to_string(format) + ", this game reads version " +
              std::to_string(ReplayFormatVersion);
        return ReplayVerdict::OtherFormat;
    }
    // The four extra bytes are the checksum, which is read by index below and not through the
    // reader.
    if (bytes.size() < ReplayHeaderSize + 4) return damaged("cut short in its header");
    if (in.U16() != ReplayHeaderSize) return damaged("wrong header size");
    const uint32_t header_crc = Crc32(0, bytes.first(ReplayHeaderSize));
    // The top byte is made unsigned before the shift, since 80 or more shifted by 24 does not fit
    // a signed int.
    if (header_crc != (bytes[ReplayHeaderSize] | bytes[ReplayHeaderSize + 1] << 8 |
                       bytes[ReplayHeaderSize + 2] << 16 | static_cast<uint32_t>(bytes[ReplayHeaderSize + 3]) << 24))
        return damaged("the header's checksum does not match");

    KitReplayStart& start = out.start;
    const uint8_t* version = bytes.data() + kVersionAt;
    // Without a zero, find returns the end and the length equals the field's size. That case must
    // be refused before strcmp, which needs a terminator.
    const size_t version_length = std::find(version, version + KitReplayVersionSize, 0) - version;
    if (version_length == KitReplayVersionSize) return damaged("the game's version has no end");
    for (size_t i = version_length; i < KitReplayVersionSize; ++i)
        if (version[i] != 0) return damaged("bytes after the game's version");
    std::memcpy(start.game_version, version, KitReplayVersionSize);
    for (int i = 0; i < KitReplayVersionSize; ++i) in.U8();
    // Compared after the checksum, so a corrupted version text is reported as damage and not as
    // another game's replay.
    if (game_version && std::strcmp(start.game_version, game_version) != 0) {
        why = "made by Tessel " + std::string(start.game_version) + ", this is Tessel " + game_version;
        return ReplayVerdict::OtherGame;
    }

    start.speed = static_cast<int>(in.U8());
    start.cpu_level = static_cast<int>(in.U8());
    const uint32_t flags = in.U8();
    start.start_phase = static_cast<int>(in.U8());
    const uint32_t drift = in.U8();
    const uint32_t reserved = in.U8();
    start.keys_held_before = static_cast<uint16_t>(in.U16());
    start.fade_level = in.F32();
    start.rollup_countdown = static_cast<int32_t>(in.U32());
    if (start.speed < 1 || start.speed > 99 || start.cpu_level < 1 || start.cpu_level > 99)
        return damaged("speed or CPU level outside 1 to 99");
    // The shift leaves only the bits above the known mode flags, which must be clear.
    if (flags >> KitReplayModeFlags || start.start_phase > kMaxPhase || drift > 1 || reserved != 0)
        return damaged("a setting out of range");
    for (int i = 0; i < KitReplayModeFlags; ++i) start.mode_flags[i] = static_cast<int>(flags >> i & 1);
    start.drift_right = static_cast<int>(drift);
    for (int& cell : start.layout) {
        // Going through int8_t turns FF into -1, the only negative value accepted; 80 becomes -128
        // and is refused.
        cell = static_cast<int8_t>(in.U8());
        if (cell < -1 || cell > 99) return damaged("a block kind out of range");
    }
    for (uint8_t& contact : start.contact) {
        contact = static_cast<uint8_t>(in.U8());
        if (contact > 3) return damaged("a contact class out of range");
    }
    start.ball = in.Object();
    start.paddle[0] = in.Object();
    start.paddle[1] = in.Object();
    for (uint32_t& word : start.random_state) word = in.U32();
    // The last word is the generator's position, and 624 itself is still accepted.
    if (start.random_state[KitRandomStateWords - 1] > 624) return damaged("the random generator's position");
    in.U32();   // the header's checksum, compared above

    const uint32_t run_count = in.U32();
    // Each run takes at least three bytes.
    if (in.Short() || run_count == 0 || run_count > in.Left() / 3) return damaged("the input runs are cut short");
    // The count was held against the bytes left before this allocation, so a false count cannot
    // ask for a huge vector: 30 bytes left allow at most 10 runs. Dividing also avoids the
    // overflow that multiplying the count could cause.
    out.runs.resize(run_count);
    uint64_t frames = 0;
    for (uint32_t i = 0; i < run_count; ++i) {
        KeyRun& run = out.runs[i];
        // An empty run must not get through: KitReplayNextKeys steps before it compares, so it
        // would play one frame of it and put the rest out of step.
        if (!in.Varint(run.frames) || run.frames == 0) return damaged("an input run's length");
        run.keys = static_cast<uint16_t>(in.U16());
        if (in.Short()) return damaged("the input runs are cut short");
        // The 64-bit sum cannot wrap, as it is tested after each run and stops at the first one
        // past the limit.
        frames += run.frames;
        if (frames > ReplayMaxFrames) return damaged("more frames than a replay holds");
    }

    // Marks where the second checksum's range begins, matching `checked_from` in EncodeReplay.
    const size_t checked_from = in.At();
    const uint32_t check_count = in.U32();
    if (in.Short() || check_count > in.Left() / (4 * KitReplayCheckParts)) return damaged("the checks are cut short");
    out.checks.resize(check_count);
    for (ReplayCheck& check : out.checks)
        for (uint32_t& part : check.parts) part = in.U32();

    KitReplayEnd& end = out.end;
    end.frames = in.U32();
    for (double& score : end.score) score = in.F64();
    for (double& combo : end.combo) combo = in.F64();
    // Read as signed, so that a negative result stored in one byte comes back negative.
    end.result = static_cast<int8_t>(in.U8());
    end.ending = static_cast<int>(in.U8());
    const uint32_t end_reserved = in.U16();
    // Taken before the checksum is read, so that the checksum is not part of its own range.
    const size_t checked_to = in.At();
    const uint32_t crc = in.U32();
    // One test covers every read since the check count. It must come before the test for leftover
    // bytes, because Left() is also 0 after a short read.
    if (in.Short()) return damaged("cut short in its end record");
    if (in.Left() != 0) return damaged("bytes after the end record");
    if (crc != Crc32(0, bytes.subspan(checked_from, checked_to - checked_from)))
        return damaged("the checks' checksum does not match");
    if (end.result < KitReplayNoResult || end.result > KitReplayDrawn || end.ending > KitReplayStopped ||
        end_reserved != 0)
        return damaged("the end record is out of range");
    if (end.frames != frames) return damaged("the input runs do not add up to the frame count");
    // Integer division: with a check every 60 frames, 150 frames need exactly 2 checks, and the
    // unfinished last interval has none.
    if (check_count != end.frames / KitReplayCheckInterval) return damaged("the number of checks");
    return ReplayVerdict::Good;
}

}  // namespace kit
