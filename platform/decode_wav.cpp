// RIFF WAVE decoding: 8- and 16-bit PCM, IMA ADPCM and Microsoft ADPCM.
#include <algorithm>
#include <array>
#include <cstring>

#include "platform/decode_audio.h"

namespace kit {
namespace {

// Walks the RIFF chunks of a file in memory, collects the format, sample data and optional frame
// count, then hands the data to the decoder its format tag selects. The decoders write interleaved
// 16-bit samples and rely on the channel count already being 1 or 2, because they divide by it and
// index two-entry state arrays. Both ADPCM decoders restart their state from each block's header,
// so blocks decode independently. The result is finally trimmed to the stated frame count, or
// emptied on failure.
enum : uint16_t { FormatPcm = 1, FormatMsAdpcm = 2, FormatImaAdpcm = 0x11, FormatExtensible = 0xFFFE };

uint16_t Le16(const uint8_t* p) { return uint16_t(p[0] | p[1] << 8); }
// The top byte is widened to unsigned before the shift, since a value of 128 or more would
// otherwise reach the sign bit of int.
uint32_t Le32(const uint8_t* p) { return uint32_t(p[0] | p[1] << 8 | p[2] << 16 | uint32_t(p[3]) << 24); }

struct WavFormat {
    uint16_t tag = 0;
    int channels = 0;
    int rate = 0;
    int block_align = 0;
    int bits = 0;
    // A view into the caller's file bytes, valid only as long as they are; it starts with the
    // two-byte cbSize field.
    std::span<const uint8_t> extra;   // bytes after the 16-byte basic format
};

// Dividing before multiplying drops a trailing partial frame: 7 bytes of 16-bit stereo give one
// frame, 2 samples. Sample sizes other than 8 and 16 bits are refused.
bool DecodePcm(const WavFormat& fmt, std::span<const uint8_t> data, DecodedAudio& out) {
    if (fmt.bits == 8) {
        out.samples.resize(data.size() / fmt.channels * fmt.channels);
        // 8-bit samples are unsigned around 128, so 0 becomes -32768, 128 becomes 0 and 255
        // becomes 32512.
        for (size_t i = 0; i < out.samples.size(); ++i) out.samples[i] = int16_t((data[i] - 128) << 8);
        return true;
    }
    if (fmt.bits == 16) {
        size_t frame_bytes = 2 * fmt.channels;
        out.samples.resize(data.size() / frame_bytes * fmt.channels);
        for (size_t i = 0; i < out.samples.size(); ++i) out.samples[i] = int16_t(Le16(&data[2 * i]));
        return true;
    }
    return false;
}

// ---- IMA ADPCM ---------------------------------------------------------------

constexpr std::array<int, 16> ImaIndexStep = {-1, -1, -1, -1, 2, 4, 6, 8, -1, -1, -1, -1, 2, 4, 6, 8};
// Indexed by ImaState::index, which must stay within 0..88.
constexpr std::array<int, 89> ImaStep = {
    7, 8, 9, 10, 11, 12, 13, 14, 16, 17, 19, 21, 23, 25, 28, 31, 34, 37, 41, 45,
    50, 55, 60, 66, 73, 80, 88, 97, 107, 118, 130, 143, 157, 173, 190, 209, 230, 253, 279, 307,
    337, 371, 408, 449, 494, 544, 598, 658, 724, 796, 876, 963, 1060, 1166, 1282, 1411, 1552, 1707, 1878, 2066,
    2272, 2499, 2749, 3024, 3327, 3660, 4026, 4428, 4871, 5358, 5894, 6484, 7132, 7845, 8630, 9493, 10442, 11487, 12635, 13899,
    15289, 16818, 18500, 20350, 22385, 24623, 27086, 29794, 32767};

struct ImaState {
    int predictor = 0;
    int index = 0;
    // The low three bits of the nibble add fractions of the step to a base of one eighth, and bit
    // 3 is the sign. The index moves only after the old step is used. From predictor 0 and index 0
    // (step 7), nibble 7 adds 0 + 1 + 3 + 7 = 11 and moves the index to 8, so the next step is 16.
    int16_t Next(int nibble) {
        int step = ImaStep[index];
        int diff = step >> 3;
        if (nibble & 1) diff += step >> 2;
        if (nibble & 2) diff += step >> 1;
        if (nibble & 4) diff += step;
        predictor += (nibble & 8) ? -diff : diff;
        predictor = std::clamp(predictor, -32768, 32767);
        index = std::clamp(index + ImaIndexStep[nibble], 0, 88);
        return int16_t(predictor);
    }
};

// A block holds, per channel, a 4-byte header (first sample, step index), then
// groups of 4 bytes (8 samples) per channel in turn, low nibble first.
bool DecodeIma(const WavFormat& fmt, std::span<const uint8_t> data, DecodedAudio& out) {
    const int ch = fmt.channels;
    const int align = fmt.block_align;
    // Requiring room for the headers also makes the alignment positive, so the block loop
    // advances. The remainder must be whole groups: a mono block of 36 bytes holds 8 groups,
    // giving 1 + 64 samples.
    if (fmt.bits != 4 || align < 4 * ch || (align - 4 * ch) % (4 * ch) != 0) return false;
    for (size_t pos = 0; pos + 4 * ch <= data.size(); pos += align) {
        // The last block may be cut short; decode the whole groups it holds.
        size_t block_len = std::min<size_t>(align, data.size() - pos);
        const uint8_t* block = &data[pos];
        std::array<ImaState, 2> state;
        for (int c = 0; c < ch; ++c) {
            state[c].predictor = int16_t(Le16(block + 4 * c));
            // The index comes from the file and is capped so that the step table is not read past
            // its end. The predictor is itself the block's first output sample.
            state[c].index = std::min<int>(block[4 * c + 2], 88);
            out.samples.push_back(int16_t(state[c].predictor));
        }
        // Cannot wrap below zero, as the loop condition and the alignment check both guarantee a
        // full set of headers.
        size_t groups = (block_len - 4 * ch) / (4 * ch);
        for (size_t g = 0; g < groups; ++g) {
            std::array<std::array<int16_t, 8>, 2> decoded;
            for (int c = 0; c < ch; ++c) {
                // Groups alternate between channels, so in stereo the right channel's second group
                // (g = 1, c = 1) starts at byte 8 + 3 * 4 = 20.
                const uint8_t* bytes = block + 4 * ch + (g * ch + c) * 4;
                for (int i = 0; i < 4; ++i) {
                    decoded[c][2 * i] = state[c].Next(bytes[i] & 0x0F);
                    decoded[c][2 * i + 1] = state[c].Next(bytes[i] >> 4);
                }
            }
            // Interleaving waits until both channels' groups are decoded, because each group holds
            // 8 samples of a single channel.
            for (int i = 0; i < 8; ++i)
                for (int c = 0; c < ch; ++c) out.samples.push_back(decoded[c][i]);
        }
    }
    return true;
}

// ---- Microsoft ADPCM ---------------------------------------------------------

constexpr std::array<int, 16> MsAdaptation = {230, 230, 230, 230, 307, 409, 512, 614,
                                              768, 614, 512, 409, 307, 230, 230, 230};
// Weights for the previous two samples in 1/256 units: {512, -256} predicts twice the last sample
// minus the one before.
constexpr std::array<std::array<int, 2>, 7> MsDefaultCoefs = {
    {{256, 0}, {512, -256}, {0, 0}, {192, 64}, {240, 0}, {460, -208}, {392, -232}}};

struct MsState {
    int coef1 = 0, coef2 = 0, delta = 0, sample1 = 0, sample2 = 0;
    int16_t Next(int nibble) {
        // 64-bit arithmetic: coefficients and deltas come from the file and
        // may be anything. A delta beyond 2^20 saturates every step anyway.
        int64_t predicted = (int64_t(sample1) * coef1 + int64_t(sample2) * coef2) >> 8;
        // The nibble is a signed 4-bit number: 8..15 stand for -8..-1. The adaptation table below
        // is still indexed by the raw value.
        int signed_nibble = nibble >= 8 ? nibble - 16 : nibble;
        int sample = int(std::clamp<int64_t>(predicted + int64_t(signed_nibble) * delta, -32768, 32767));
        sample2 = sample1;
        sample1 = sample;
        // Adapted after use, for the next nibble: delta 16 with nibble 4 becomes 307 * 16 >> 8 =
        // 19. The floor of 16 keeps the step from shrinking to zero and sticking there.
        delta = int(std::clamp<int64_t>((int64_t(MsAdaptation[nibble]) * delta) >> 8, 16, 1 << 20));
        return int16_t(sample);
    }
};

// A block holds per channel a predictor index, then per channel the delta,
// the second sample and the first sample (all 16-bit), then nibbles high
// first, alternating channels in stereo.
bool DecodeMsAdpcm(const WavFormat& fmt, std::span<const uint8_t> data, DecodedAudio& out) {
    const int ch = fmt.channels;
    const int align = fmt.block_align;
    if (fmt.bits != 4 || align < 7 * ch) return false;
    std::vector<std::array<int, 2>> coefs(MsDefaultCoefs.begin(), MsDefaultCoefs.end());
    // Extra format bytes: cbSize, samples per block, coefficient count, pairs.
    if (fmt.extra.size() >= 6) {
        size_t count = Le16(&fmt.extra[4]);
        // The file's table replaces the defaults only when every pair it announces is present.
        if (count > 0 && fmt.extra.size() >= 6 + 4 * count) {
            coefs.clear();
            for (size_t i = 0; i < count; ++i)
                coefs.push_back({int16_t(Le16(&fmt.extra[6 + 4 * i])), int16_t(Le16(&fmt.extra[8 + 4 * i]))});
        }
    }
    for (size_t pos = 0; pos + 7 * ch <= data.size(); pos += align) {
        size_t block_len = std::min<size_t>(align, data.size() - pos);
        const uint8_t* block = &data[pos];
        std::array<MsState, 2> state;
        for (int c = 0; c < ch; ++c) {
            size_t predictor = block[c];
            // The index is a file byte and may exceed the table. Samples already appended are
            // discarded by DecodeWav when this returns false.
            if (predictor >= coefs.size()) return false;
            state[c].coef1 = coefs[predictor][0];
            state[c].coef2 = coefs[predictor][1];
            // In stereo the deltas are at bytes 2 and 4, sample1 at 6 and 8, sample2 at 10 and 12,
            // and the nibbles start at 14.
            state[c].delta = int16_t(Le16(block + ch + 2 * c));
            state[c].sample1 = int16_t(Le16(block + 3 * ch + 2 * c));
            state[c].sample2 = int16_t(Le16(block + 5 * ch + 2 * c));
        }
        // sample2 is the older of the two, so it is output first.
        for (int c = 0; c < ch; ++c) out.samples.push_back(int16_t(state[c].sample2));
        for (int c = 0; c < ch; ++c) out.samples.push_back(int16_t(state[c].sample1));
        int c = 0;
        for (size_t i = 7 * ch; i < block_len; ++i) {
            out.samples.push_back(state[c].Next(block[i] >> 4));
            // Flips the channel after each nibble in stereo; in mono it stays 0, so both nibbles
            // go to the same state.
            c = (c + 1) % ch;
            out.samples.push_back(state[c].Next(block[i] & 0x0F));
            c = (c + 1) % ch;
        }
    }
    return true;
}

}  // namespace

bool DecodeWav(std::span<const uint8_t> file, DecodedAudio& out) {
    // Clearing first means every false return leaves the output empty.
    out = {};
    if (file.size() < 12 || std::memcmp(file.data(), "RIFF", 4) != 0 || std::memcmp(&file[8], "WAVE", 4) != 0)
        return false;
    WavFormat fmt;
    bool have_format = false;
    std::span<const uint8_t> data;
    bool have_data = false;
    uint32_t fact_frames = 0;
    bool have_fact = false;
    size_t pos = 12;
    while (pos + 8 <= file.size()) {
        const uint8_t* header = &file[pos];
        size_t size = Le32(header + 4);
        size_t body = pos + 8;
        // A data chunk whose size overstates the file is read as far as it goes.
        size_t available = std::min(size, file.size() - body);
        std::span<const uint8_t> chunk = file.subspan(body, available);
        if (std::memcmp(header, "fmt ", 4) == 0 && chunk.size() >= 16) {
            fmt.tag = Le16(&chunk[0]);
            fmt.channels = Le16(&chunk[2]);
            // The cap keeps the unsigned file value positive as an int, and still lies above
            // MaxSoundRate.
            fmt.rate = int(std::min<uint32_t>(Le32(&chunk[4]), 1'000'000));
            fmt.block_align = Le16(&chunk[12]);
            fmt.bits = Le16(&chunk[14]);
            fmt.extra = chunk.size() > 16 ? chunk.subspan(16) : std::span<const uint8_t>();
            // The extensible format keeps the real tag in the first two bytes of its subformat
            // GUID, 8 bytes into the extra data.
            if (fmt.tag == FormatExtensible && fmt.extra.size() >= 10) fmt.tag = Le16(&fmt.extra[8]);
            have_format = true;
        } else if (std::memcmp(header, "fact", 4) == 0 && chunk.size() >= 4) {
            fact_frames = Le32(&chunk[0]);
            have_fact = true;
        } else if (std::memcmp(header, "data", 4) == 0 && !have_data) {
            data = chunk;
            have_data = true;
        }
        // An overlong chunk ends the walk, since no next header can be located past the end of the
        // file.
        if (size > file.size() - body) break;
        pos = body + size + (size & 1);   // chunks are padded to even sizes
    }
    if (!have_format || !have_data || fmt.channels < 1 || fmt.channels > 2 || fmt.rate < 1) return false;
    out.rate = fmt.rate;
    out.channels = fmt.channels;
    bool ok = false;
    switch (fmt.tag) {
        case FormatPcm: ok = DecodePcm(fmt, data, out); break;
        case FormatImaAdpcm: ok = DecodeIma(fmt, data, out); break;
        case FormatMsAdpcm: ok = DecodeMsAdpcm(fmt, data, out); break;
        default: ok = false;
    }
    // A file without a single whole frame is no sound.
    if (!ok || out.samples.size() < size_t(fmt.channels)) {
        out = {};
        return false;
    }
    // Compressed data fills whole blocks; the fact chunk tells the true length.
    if (have_fact && fmt.tag != FormatPcm && size_t(fact_frames) < out.Frames())
        out.samples.resize(size_t(fact_frames) * fmt.channels);
    return true;
}

}  // namespace kit
