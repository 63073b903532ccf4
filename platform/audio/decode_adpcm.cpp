// IMA and Microsoft ADPCM in WAV files, for any channel count up to eight.
#include <algorithm>
#include <array>

#include "platform/audio/wav_format.h"

namespace kit::wav {
namespace {

// ---- IMA ADPCM ---------------------------------------------------------------

constexpr std::array<int, 16> ImaIndexStep = {-1, -1, -1, -1, 2, 4, 6, 8, -1, -1, -1, -1, 2, 4, 6, 8};
constexpr std::array<int, 89> ImaStep = {
    7, 8, 9, 10, 11, 12, 13, 14, 16, 17, 19, 21, 23, 25, 28, 31, 34, 37, 41, 45,
    50, 55, 60, 66, 73, 80, 88, 97, 107, 118, 130, 143, 157, 173, 190, 209, 230, 253, 279, 307,
    337, 371, 408, 449, 494, 544, 598, 658, 724, 796, 876, 963, 1060, 1166, 1282, 1411, 1552, 1707, 1878, 2066,
    2272, 2499, 2749, 3024, 3327, 3660, 4026, 4428, 4871, 5358, 5894, 6484, 7132, 7845, 8630, 9493, 10442, 11487, 12635, 13899,
    15289, 16818, 18500, 20350, 22385, 24623, 27086, 29794, 32767};

struct ImaState {
    int predictor = 0;
    int index = 0;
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

// ---- Microsoft ADPCM ---------------------------------------------------------

constexpr std::array<int, 16> MsAdaptation = {230, 230, 230, 230, 307, 409, 512, 614,
                                              768, 614, 512, 409, 307, 230, 230, 230};
constexpr std::array<std::array<int, 2>, 7> MsDefaultCoefs = {
    {{256, 0}, {512, -256}, {0, 0}, {192, 64}, {240, 0}, {460, -208}, {392, -232}}};

struct MsState {
    int coef1 = 0, coef2 = 0, delta = 0, sample1 = 0, sample2 = 0;
    int16_t Next(int nibble) {
        // 64-bit arithmetic: coefficients and deltas come from the file and
        // may be anything. A delta beyond 2^20 saturates every step anyway.
        int64_t predicted = (int64_t(sample1) * coef1 + int64_t(sample2) * coef2) >> 8;
        int signed_nibble = nibble >= 8 ? nibble - 16 : nibble;
        int sample = int(std::clamp<int64_t>(predicted + int64_t(signed_nibble) * delta, -32768, 32767));
        sample2 = sample1;
        sample1 = sample;
        delta = int(std::clamp<int64_t>((int64_t(MsAdaptation[nibble]) * delta) >> 8, 16, 1 << 20));
        return int16_t(sample);
    }
};

}  // namespace

// A block holds, per channel, a 4-byte header (first sample, step index), then
// groups of 4 bytes (8 samples) per channel in turn, low nibble first.
bool DecodeIma(const Format& fmt, std::span<const uint8_t> data, std::vector<int16_t>& out, std::string& error) {
    const int ch = fmt.channels;
    const int align = fmt.block_align;
    if (fmt.bits != 4) {
        error = "IMA ADPCM of " + std::to_string(fmt.bits) + " bits per sample (only 4 is known)";
        return false;
    }
    if (align < 4 * ch || (align - 4 * ch) % (4 * ch) != 0) {
        error = "IMA ADPCM block of " + std::to_string(align) + " bytes does not fit " + std::to_string(ch) +
                " channels";
        return false;
    }
    for (size_t pos = 0; pos + 4 * ch <= data.size(); pos += align) {
        // The last block may be cut short; decode the whole groups it holds.
        size_t block_len = std::min<size_t>(align, data.size() - pos);
        const uint8_t* block = &data[pos];
        std::array<ImaState, MaxChannels> state;
        for (int c = 0; c < ch; ++c) {
            state[c].predictor = int16_t(Le16(block + 4 * c));
            state[c].index = std::min<int>(block[4 * c + 2], 88);
            out.push_back(int16_t(state[c].predictor));
        }
        size_t groups = (block_len - 4 * ch) / (4 * ch);
        for (size_t g = 0; g < groups; ++g) {
            std::array<std::array<int16_t, 8>, MaxChannels> decoded;
            for (int c = 0; c < ch; ++c) {
                const uint8_t* bytes = block + 4 * ch + (g * ch + c) * 4;
                for (int i = 0; i < 4; ++i) {
                    decoded[c][2 * i] = state[c].Next(bytes[i] & 0x0F);
                    decoded[c][2 * i + 1] = state[c].Next(bytes[i] >> 4);
                }
            }
            for (int i = 0; i < 8; ++i)
                for (int c = 0; c < ch; ++c) out.push_back(decoded[c][i]);
        }
    }
    return true;
}

// A block holds per channel a predictor index, then per channel the delta,
// the second sample and the first sample (all 16-bit), then nibbles high
// first, the channels in turn.
bool DecodeMsAdpcm(const Format& fmt, std::span<const uint8_t> data, std::vector<int16_t>& out, std::string& error) {
    const int ch = fmt.channels;
    const int align = fmt.block_align;
    if (fmt.bits != 4) {
        error = "MS ADPCM of " + std::to_string(fmt.bits) + " bits per sample (only 4 is known)";
        return false;
    }
    if (align < 7 * ch) {
        error = "MS ADPCM block of " + std::to_string(align) + " bytes is smaller than its header";
        return false;
    }
    std::vector<std::array<int, 2>> coefs(MsDefaultCoefs.begin(), MsDefaultCoefs.end());
    // Extra format bytes: cbSize, samples per block, coefficient count, pairs.
    if (fmt.extra.size() >= 6) {
        size_t count = Le16(&fmt.extra[4]);
        if (count > 0 && fmt.extra.size() >= 6 + 4 * count) {
            coefs.clear();
            for (size_t i = 0; i < count; ++i)
                coefs.push_back({int16_t(Le16(&fmt.extra[6 + 4 * i])), int16_t(Le16(&fmt.extra[8 + 4 * i]))});
        }
    }
    for (size_t pos = 0; pos + 7 * ch <= data.size(); pos += align) {
        size_t block_len = std::min<size_t>(align, data.size() - pos);
        const uint8_t* block = &data[pos];
        std::array<MsState, MaxChannels> state;
        for (int c = 0; c < ch; ++c) {
            size_t predictor = block[c];
            if (predictor >= coefs.size()) {
                error = "MS ADPCM block names coefficient pair " + std::to_string(predictor) + " of " +
                        std::to_string(coefs.size());
                return false;
            }
            state[c].coef1 = coefs[predictor][0];
            state[c].coef2 = coefs[predictor][1];
            state[c].delta = int16_t(Le16(block + ch + 2 * c));
            state[c].sample1 = int16_t(Le16(block + 3 * ch + 2 * c));
            state[c].sample2 = int16_t(Le16(block + 5 * ch + 2 * c));
        }
        for (int c = 0; c < ch; ++c) out.push_back(int16_t(state[c].sample2));
        for (int c = 0; c < ch; ++c) out.push_back(int16_t(state[c].sample1));
        // With an odd channel count the last byte may end inside a frame;
        // only whole frames are kept, so the next block starts aligned.
        const size_t nibbles = (block_len - 7 * ch) * 2 / ch * ch;
        for (size_t n = 0; n < nibbles; ++n) {
            uint8_t byte = block[7 * ch + n / 2];
            out.push_back(state[n % ch].Next(n % 2 == 0 ? byte >> 4 : byte & 0x0F));
        }
    }
    return true;
}

}  // namespace kit::wav
