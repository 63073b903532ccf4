// The WAV format chunk as the decoders read it, and the ADPCM decoders that
// share it with the PCM decoder in decode_wav.cpp.
#pragma once
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace kit::wav {

constexpr int MaxChannels = 8;

enum : uint16_t {
    FormatPcm = 1,
    FormatMsAdpcm = 2,
    FormatFloat = 3,
    FormatALaw = 6,
    FormatMuLaw = 7,
    FormatImaAdpcm = 0x11,
    FormatExtensible = 0xFFFE,
};

inline uint16_t Le16(const uint8_t* p) { return uint16_t(p[0] | p[1] << 8); }
inline uint32_t Le32(const uint8_t* p) { return uint32_t(p[0] | p[1] << 8 | p[2] << 16 | uint32_t(p[3]) << 24); }

struct Format {
    uint16_t tag = 0;        // the inner format when the chunk is extensible
    int channels = 0;        // 1 to MaxChannels once checked
    int rate = 0;
    int block_align = 0;
    int bits = 0;
    uint32_t speakers = 0;   // extensible channel mask; 0 when none is given
    std::span<const uint8_t> extra;   // bytes after the 16-byte basic format
};

// Each appends interleaved samples of fmt.channels channels, or gives false
// with the reason in `error`.
bool DecodeIma(const Format& fmt, std::span<const uint8_t> data, std::vector<int16_t>& out, std::string& error);
bool DecodeMsAdpcm(const Format& fmt, std::span<const uint8_t> data, std::vector<int16_t>& out, std::string& error);

}  // namespace kit::wav
