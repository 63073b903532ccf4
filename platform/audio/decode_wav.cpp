// RIFF WAVE decoding: the chunk walk, the format check, and PCM, IEEE float,
// A-law and mu-law samples (ADPCM is in decode_adpcm.cpp). Every kind comes
// out as 16-bit samples; wider ones are rounded to the nearest step.
#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "platform/audio/decode_audio.h"
#include "platform/audio/wav_format.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace kit {
namespace {

using namespace wav;

int16_t Clamp16(int64_t v) { return int16_t(std::clamp<int64_t>(v, -32768, 32767)); }

// Integer PCM of 1, 3 or 4 bytes a sample; samples fill their container from
// the top, so the container's size alone says how to read it.
int16_t Unsigned8Sample(const uint8_t* p) { return int16_t((p[0] - 128) * 256); }

int16_t Signed24Sample(const uint8_t* p) {
    const int32_t v = int32_t(uint32_t(p[0]) << 8 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 24) >> 8;
    return Clamp16((int64_t(v) + 0x80) >> 8);
}

int16_t Signed32Sample(const uint8_t* p) { return Clamp16((int64_t(int32_t(Le32(p))) + 0x8000) >> 16); }

// Full scale is +-1.0; beyond it the sample clips, and NaN is silence.
// Rounding is to nearest, ties to even, as lrint rounds: adding and taking
// away 1.5 times the power of two at which the type's step is 1 leaves the
// value rounded in the processor's own rounding, without a call to lrint
// per sample (which the loop could not vectorise).
template <typename Real>
int16_t FloatSample(Real v) {
    constexpr Real RoundingShift = sizeof(Real) == 4 ? Real(12582912.0) : Real(6755399441055744.0);
    Real scaled = v * Real(32768);
    scaled = scaled == scaled ? scaled : Real(0);
    scaled = std::min(std::max(scaled, Real(-32768)), Real(32767));
    return int16_t((scaled + RoundingShift) - RoundingShift);
}

int16_t Float32Sample(const uint8_t* p) {
    const uint32_t bits = Le32(p);
    float v;
    std::memcpy(&v, &bits, 4);
    return FloatSample(v);
}

int16_t Float64Sample(const uint8_t* p) {
    const uint64_t bits = Le32(p) | uint64_t(Le32(p + 4)) << 32;
    double v;
    std::memcpy(&v, &bits, 8);
    return FloatSample(v);
}

// G.711 expansion to 16 bits: a 3-bit segment (exponent) and 4-bit step.
int16_t ALawSample(const uint8_t* p) {
    const int a = p[0] ^ 0x55;
    const int segment = (a >> 4) & 7;
    int v = (a & 0x0F) << 4 | 8;
    if (segment > 0) v = (v + 0x100) << (segment - 1);
    return int16_t((a & 0x80) ? v : -v);
}

int16_t MuLawSample(const uint8_t* p) {
    const int u = ~p[0] & 0xFF;
    const int v = (((u & 0x0F) << 3) + 0x84) << ((u >> 4) & 7);
    return int16_t((u & 0x80) ? 0x84 - v : v - 0x84);
}

// Every whole frame of `data`, `bytes` a sample, through `read` (a template
// argument, so that each kind gets a loop of its own without a call per sample).
template <int16_t (*read)(const uint8_t*)>
void Convert(std::span<const uint8_t> data, size_t bytes, size_t channels, std::vector<int16_t>& out) {
    out.resize(data.size() / (bytes * channels) * channels);
    const uint8_t* p = data.data();
    for (int16_t& sample : out) {
        sample = read(p);
        p += bytes;
    }
}

// 32-bit float samples, four at a time where the processor has SSE2: the
// same scaling, silence for NaN, clipping and rounding (the conversion
// rounds to nearest, ties to even) as Float32Sample.
void ConvertFloat32(std::span<const uint8_t> data, size_t channels, std::vector<int16_t>& out) {
    out.resize(data.size() / (4 * channels) * channels);
    const uint8_t* p = data.data();
    size_t i = 0;
#if defined(__SSE2__)
    const __m128 full_scale = _mm_set1_ps(32768.0f), low = _mm_set1_ps(-32768.0f), high = _mm_set1_ps(32767.0f);
    for (; i + 8 <= out.size(); i += 8) {
        __m128i halves[2];
        for (int h = 0; h < 2; ++h) {
            __m128 v = _mm_mul_ps(_mm_loadu_ps(reinterpret_cast<const float*>(p + 4 * (i + 4 * h))), full_scale);
            v = _mm_and_ps(v, _mm_cmpord_ps(v, v));
            halves[h] = _mm_cvtps_epi32(_mm_min_ps(_mm_max_ps(v, low), high));
        }
        _mm_storeu_si128(reinterpret_cast<__m128i*>(&out[i]), _mm_packs_epi32(halves[0], halves[1]));
    }
#endif
    for (; i < out.size(); ++i) out[i] = Float32Sample(p + 4 * i);
}

bool DecodeSamples(const Format& fmt, std::span<const uint8_t> data, std::vector<int16_t>& out, std::string& error) {
    const size_t ch = size_t(fmt.channels);
    switch (fmt.tag) {
        case FormatPcm:
            if (fmt.bits < 1 || fmt.bits > 32) break;
            switch ((fmt.bits + 7) / 8) {
                case 1: Convert<Unsigned8Sample>(data, 1, ch, out); return true;
                case 2:
                    out.resize(data.size() / (2 * ch) * ch);
                    if constexpr (std::endian::native == std::endian::little) {
                        if (!out.empty()) std::memcpy(out.data(), data.data(), out.size() * 2);
                    } else {
                        for (size_t i = 0; i < out.size(); ++i) out[i] = int16_t(Le16(&data[2 * i]));
                    }
                    return true;
                case 3: Convert<Signed24Sample>(data, 3, ch, out); return true;
                default: Convert<Signed32Sample>(data, 4, ch, out); return true;
            }
        case FormatFloat:
            if (fmt.bits == 32) return ConvertFloat32(data, ch, out), true;
            if (fmt.bits == 64) return Convert<Float64Sample>(data, 8, ch, out), true;
            break;
        case FormatALaw:
            if (fmt.bits == 8) return Convert<ALawSample>(data, 1, ch, out), true;
            break;
        case FormatMuLaw:
            if (fmt.bits == 8) return Convert<MuLawSample>(data, 1, ch, out), true;
            break;
    }
    const char* kind = fmt.tag == FormatPcm     ? "PCM"
                       : fmt.tag == FormatFloat ? "IEEE float"
                       : fmt.tag == FormatALaw  ? "A-law"
                                                : "mu-law";
    error = std::string(kind) + " of " + std::to_string(fmt.bits) + " bits per sample";
    return false;
}

// The tail every extensible subformat GUID of a plain format tag shares.
constexpr uint8_t GuidTail[14] = {0x00, 0x00, 0x00, 0x00, 0x10, 0x00, 0x80, 0x00,
                                  0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71};

bool ReadFormat(std::span<const uint8_t> chunk, Format& fmt, std::string& error) {
    fmt.tag = Le16(&chunk[0]);
    fmt.channels = Le16(&chunk[2]);
    fmt.rate = int(std::min<uint32_t>(Le32(&chunk[4]), 1'000'000));
    fmt.block_align = Le16(&chunk[12]);
    fmt.bits = Le16(&chunk[14]);
    fmt.extra = chunk.size() > 16 ? chunk.subspan(16) : std::span<const uint8_t>();
    if (fmt.tag == FormatExtensible) {
        // cbSize, valid bits, channel mask, then the subformat GUID.
        if (fmt.extra.size() < 24) {
            error = "extensible format chunk too short";
            return false;
        }
        if (std::memcmp(&fmt.extra[10], GuidTail, sizeof GuidTail) != 0) {
            error = "extensible format with an unknown subformat";
            return false;
        }
        fmt.speakers = Le32(&fmt.extra[4]);
        fmt.tag = Le16(&fmt.extra[8]);
    }
    return true;
}

bool Fail(DecodedAudio& out, std::string reason) {
    out = {};
    out.error = std::move(reason);
    return false;
}

}  // namespace

bool DecodeWavChannels(std::span<const uint8_t> file, DecodedAudio& out) {
    out = {};
    if (file.size() < 12 || std::memcmp(file.data(), "RIFF", 4) != 0 || std::memcmp(&file[8], "WAVE", 4) != 0)
        return Fail(out, "not a RIFF WAVE file");
    Format fmt;
    bool have_format = false;
    std::span<const uint8_t> data;
    bool have_data = false;
    uint32_t fact_frames = 0;
    bool have_fact = false;
    std::string error;
    size_t pos = 12;
    while (pos + 8 <= file.size()) {
        const uint8_t* header = &file[pos];
        size_t size = Le32(header + 4);
        size_t body = pos + 8;
        // A data chunk whose size overstates the file is read as far as it goes.
        size_t available = std::min(size, file.size() - body);
        std::span<const uint8_t> chunk = file.subspan(body, available);
        if (std::memcmp(header, "fmt ", 4) == 0 && chunk.size() >= 16 && !have_format) {
            if (!ReadFormat(chunk, fmt, error)) return Fail(out, error);
            have_format = true;
        } else if (std::memcmp(header, "fact", 4) == 0 && chunk.size() >= 4) {
            fact_frames = Le32(&chunk[0]);
            have_fact = true;
        } else if (std::memcmp(header, "data", 4) == 0 && !have_data) {
            data = chunk;
            have_data = true;
        }
        if (size > file.size() - body) break;
        pos = body + size + (size & 1);   // chunks are padded to even sizes
    }
    if (!have_format) return Fail(out, "no format chunk");
    if (!have_data) return Fail(out, "no data chunk");
    if (fmt.channels < 1 || fmt.channels > MaxChannels)
        return Fail(out, std::to_string(fmt.channels) + " channels (1 to 8 are played)");
    if (fmt.rate < 1) return Fail(out, "a rate of 0 Hz");
    out.rate = fmt.rate;
    out.channels = fmt.channels;
    out.speakers = fmt.speakers;
    bool ok;
    const bool adpcm = fmt.tag == FormatImaAdpcm || fmt.tag == FormatMsAdpcm;
    switch (fmt.tag) {
        case FormatPcm:
        case FormatFloat:
        case FormatALaw:
        case FormatMuLaw: ok = DecodeSamples(fmt, data, out.samples, error); break;
        case FormatImaAdpcm: ok = DecodeIma(fmt, data, out.samples, error); break;
        case FormatMsAdpcm: ok = DecodeMsAdpcm(fmt, data, out.samples, error); break;
        default: {
            char text[48];
            std::snprintf(text, sizeof text, "unknown WAV format 0x%04X", fmt.tag);
            error = text;
            ok = false;
        }
    }
    if (!ok) return Fail(out, error);
    if (out.samples.size() < size_t(fmt.channels)) return Fail(out, "no whole frame of sound");
    // Compressed data fills whole blocks; the fact chunk tells the true length.
    if (adpcm && have_fact && size_t(fact_frames) < out.Frames())
        out.samples.resize(size_t(fact_frames) * fmt.channels);
    if (out.samples.empty()) return Fail(out, "no whole frame of sound");
    return true;
}

bool DecodeWav(std::span<const uint8_t> file, DecodedAudio& out) {
    if (!DecodeWavChannels(file, out)) return false;
    MixDownToStereo(out);
    return true;
}

}  // namespace kit
