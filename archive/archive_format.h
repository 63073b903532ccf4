// Layout of an archive file (see docs/archive-format.md). All integers are
// little-endian; every byte of the file, header included, is stored XORed with
// the key stream of archive_key.h.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace archive_format {

// Header: "DX", version, then offsets. 24 bytes, 28 in version 4.
constexpr uint8_t Magic0 = 'D';
constexpr uint8_t Magic1 = 'X';
constexpr uint16_t HighestVersion = 4;
constexpr size_t HeaderSize = 24;
constexpr size_t HeaderSizeV4 = 28;
constexpr size_t HeaderLeadSize = 8;  // magic, version, table_size: read first
constexpr size_t HeaderMagic = 0, HeaderVersion = 2, HeaderTableSize = 4, HeaderDataStart = 8,
                 HeaderNameTableOffset = 12, HeaderFileTableOffset = 16, HeaderDirTableOffset = 20,
                 HeaderCodePage = 24;

// File record: 40 bytes up to version 1, 44 bytes (with packed_size) after.
constexpr size_t FileRecordSizeV0 = 40;
constexpr size_t FileRecordSize = 44;
constexpr size_t RecordNameOffset = 0, RecordAttributes = 4, RecordCreated = 8, RecordAccessed = 16,
                 RecordWritten = 24, RecordDataOffset = 32, RecordDataSize = 36, RecordPackedSize = 40;
constexpr uint32_t DirectoryAttribute = 0x10;
constexpr uint32_t NotPacked = 0xFFFFFFFF;  // packed_size of contents stored as they are
constexpr uint16_t FirstPackingVersion = 2;  // versions below store every file as it is

// Directory record: 16 bytes; the root is the first, at offset 0.
constexpr size_t DirectoryRecordSize = 16;
constexpr size_t DirParentOffset = 4, DirRecordCount = 8, DirFirstRecord = 12;
constexpr uint32_t NoParent = 0xFFFFFFFF;

// Name record: units and parity, the upper-cased name padded with zeros to
// units * 4 bytes, then the name as written ending in a zero byte.
constexpr size_t NameHeadSize = 4;
constexpr size_t MaxNameLength = 1023;

// Compressed block head: expanded_size, block_size (head included), escape byte.
constexpr size_t BlockHeadSize = 9;

// Windows code pages that select a two-byte rule for names (version 4).
constexpr uint32_t CodePageShiftJis = 932, CodePageGb2312 = 936, CodePageHangul = 949, CodePageBig5 = 950;

inline uint16_t ReadU16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
inline uint32_t ReadU32(const uint8_t* p) {
    return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) | (static_cast<uint32_t>(p[2]) << 16) |
           (static_cast<uint32_t>(p[3]) << 24);
}
inline uint64_t ReadU64(const uint8_t* p) { return ReadU32(p) | (static_cast<uint64_t>(ReadU32(p + 4)) << 32); }
inline void WriteU16(uint8_t* p, uint16_t v) {
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
}
inline void WriteU32(uint8_t* p, uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}
inline void WriteU64(uint8_t* p, uint64_t v) {
    WriteU32(p, static_cast<uint32_t>(v));
    WriteU32(p + 4, static_cast<uint32_t>(v >> 32));
}

}  // namespace archive_format

// Which bytes start a two-byte character in names.
enum class NameCharset { Default, ShiftJis, Gb2312, Hangul, Big5 };

// The rule of a version 4 archive's code page; every other archive is Default.
inline NameCharset NameCharsetOf(uint32_t code_page) {
    switch (code_page) {
    case archive_format::CodePageShiftJis: return NameCharset::ShiftJis;
    case archive_format::CodePageGb2312: return NameCharset::Gb2312;
    case archive_format::CodePageHangul: return NameCharset::Hangul;
    case archive_format::CodePageBig5: return NameCharset::Big5;
    default: return NameCharset::Default;
    }
}

inline bool StartsTwoByteCharacter(NameCharset charset, uint8_t byte) {
    switch (charset) {
    case NameCharset::Gb2312:
    case NameCharset::Hangul:
    case NameCharset::Big5: return byte >= 0x80;
    case NameCharset::Default:
    case NameCharset::ShiftJis: break;
    }
    return (byte >= 0x81 && byte <= 0x9F) || (byte >= 0xE0 && byte <= 0xFC);
}

// The unit count of a name of `length` bytes: always at least one zero byte
// after it, so 4 bytes take two units.
inline uint16_t NameUnits(size_t length) { return static_cast<uint16_t>(length / 4 + 1); }
