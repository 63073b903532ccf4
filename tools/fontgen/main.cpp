// Builds the kit's font data: every Shift-JIS (code page 932) code is mapped
// to Unicode with iconv and given the 16-dot glyph of that code point from a
// .hex bitmap font ("XXXX:" then 32 or 64 hex digits, rows top to bottom).
//
//   tessel_fontgen INPUT.hex OUTPUT.cpp [--embolden]
//
// --embolden ORs every row with itself shifted one pixel to the right, which
// gives the heavier face the game's screens are drawn with.
#include <iconv.h>

#include <array>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace {

using Glyph8 = std::array<uint8_t, 16>;    // one byte per row, bit 7 leftmost
using Glyph16 = std::array<uint8_t, 32>;   // two bytes per row

struct HexGlyph {
    int width = 0;   // 8 or 16
    std::vector<uint8_t> bytes;
};

int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

bool ReadHexFont(const char* path, std::map<uint32_t, HexGlyph>& glyphs) {
    std::ifstream in(path);
    if (!in) return false;
    std::string line;
    while (std::getline(in, line)) {
        size_t colon = line.find(':');
        if (colon == std::string::npos) continue;
        std::string bits = line.substr(colon + 1);
        while (!bits.empty() && (bits.back() == '\r' || bits.back() == ' ')) bits.pop_back();
        if (bits.size() != 32 && bits.size() != 64) continue;
        HexGlyph g;
        g.width = bits.size() == 32 ? 8 : 16;
        bool ok = true;
        for (size_t i = 0; i < bits.size(); i += 2) {
            int hi = HexDigit(bits[i]), lo = HexDigit(bits[i + 1]);
            if (hi < 0 || lo < 0) { ok = false; break; }
            g.bytes.push_back(uint8_t(hi * 16 + lo));
        }
        if (ok) glyphs[uint32_t(std::stoul(line.substr(0, colon), nullptr, 16))] = g;
    }
    return true;
}

// Converts one code page 932 byte sequence to a single code point, or 0.
class Cp932ToUnicode {
public:
    Cp932ToUnicode() : cd_(iconv_open("UTF-32LE", "CP932")) {}
    ~Cp932ToUnicode() { if (ok()) iconv_close(cd_); }
    Cp932ToUnicode(const Cp932ToUnicode&) = delete;
    Cp932ToUnicode& operator=(const Cp932ToUnicode&) = delete;
    bool ok() const { return cd_ != iconv_t(-1); }

    uint32_t Convert(const uint8_t* bytes, size_t length) {
        iconv(cd_, nullptr, nullptr, nullptr, nullptr);
        char in[2];
        std::memcpy(in, bytes, length);
        char out[16];
        char* in_ptr = in;
        char* out_ptr = out;
        size_t in_left = length, out_left = sizeof out;
        if (iconv(cd_, &in_ptr, &in_left, &out_ptr, &out_left) == size_t(-1)) return 0;
        if (in_left != 0 || sizeof out - out_left != 4) return 0;
        uint32_t cp;
        std::memcpy(&cp, out, 4);
        return cp;
    }

private:
    iconv_t cd_;
};

Glyph8 ToHalfWidth(const HexGlyph& g) {
    Glyph8 out{};
    for (int row = 0; row < 16; ++row) {
        if (g.width == 8) {
            out[row] = g.bytes[row];
        } else {   // squeeze a wide glyph by merging column pairs
            unsigned bits = unsigned(g.bytes[row * 2]) << 8 | g.bytes[row * 2 + 1];
            uint8_t narrow = 0;
            for (int col = 0; col < 8; ++col)
                if (bits & (0xC000u >> (col * 2))) narrow |= uint8_t(0x80 >> col);
            out[row] = narrow;
        }
    }
    return out;
}

bool IsBoxDrawing(uint32_t cp) { return cp >= 0x2500 && cp <= 0x257F; }

Glyph16 ToFullWidth(const HexGlyph& g, uint32_t cp) {
    Glyph16 out{};
    for (int row = 0; row < 16; ++row) {
        unsigned bits;
        if (g.width == 16) {
            bits = unsigned(g.bytes[row * 2]) << 8 | g.bytes[row * 2 + 1];
        } else if (IsBoxDrawing(cp)) {   // stretch, so that lines still meet their neighbours
            bits = 0;
            for (int col = 0; col < 8; ++col)
                if (g.bytes[row] & (0x80 >> col)) bits |= 0xC000u >> (col * 2);
        } else {   // centre a narrow glyph in the full-width cell
            bits = unsigned(g.bytes[row]) << 4;
        }
        out[row * 2] = uint8_t(bits >> 8);
        out[row * 2 + 1] = uint8_t(bits);
    }
    return out;
}

void Embolden(Glyph8& g) {
    for (auto& row : g) row = uint8_t(row | row >> 1);
}
void Embolden(Glyph16& g) {
    for (int row = 0; row < 16; ++row) {
        unsigned bits = unsigned(g[row * 2]) << 8 | g[row * 2 + 1];
        bits |= bits >> 1;
        g[row * 2] = uint8_t(bits >> 8);
        g[row * 2 + 1] = uint8_t(bits);
    }
}

template <size_t N>
void WriteBytes(std::ostream& out, const std::array<uint8_t, N>& bytes) {
    out << "{";
    for (size_t i = 0; i < N; ++i) out << (i ? "," : "") << int(bytes[i]);
    out << "}";
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::cerr << "usage: tessel_fontgen INPUT.hex OUTPUT.cpp [--embolden]\n";
        return 2;
    }
    bool embolden = argc > 3 && std::strcmp(argv[3], "--embolden") == 0;
    std::map<uint32_t, HexGlyph> font;
    if (!ReadHexFont(argv[1], font) || font.empty()) {
        std::cerr << "tessel_fontgen: cannot read glyphs from " << argv[1] << "\n";
        return 1;
    }
    Cp932ToUnicode convert;
    if (!convert.ok()) {
        std::cerr << "tessel_fontgen: iconv has no CP932 conversion\n";
        return 1;
    }

    std::array<Glyph8, 256> single{};
    int single_count = 0;
    for (int code = 0x20; code < 0x100; ++code) {
        if (code == 0x7F || (code >= 0x80 && code < 0xA1) || code > 0xDF) continue;
        uint8_t byte = uint8_t(code);
        // The printable ASCII range stays ASCII (backslash and tilde included).
        uint32_t cp = code < 0x80 ? uint32_t(code) : convert.Convert(&byte, 1);
        auto it = font.find(cp);
        if (cp == 0 || it == font.end()) continue;
        single[code] = ToHalfWidth(it->second);
        if (embolden) Embolden(single[code]);
        ++single_count;
    }

    // Two-byte codes: lead 0x81-0x9F, 0xE0-0xFC; trail 0x40-0x7E, 0x80-0xFC.
    constexpr int kLeads = 60, kTrails = 188;
    std::vector<uint16_t> index(kLeads * kTrails, 0);
    std::vector<Glyph16> wide;
    for (int lead = 0; lead < kLeads; ++lead) {
        int lead_byte = lead < 31 ? 0x81 + lead : 0xE0 + (lead - 31);
        for (int trail = 0; trail < kTrails; ++trail) {
            int trail_byte = trail < 63 ? 0x40 + trail : 0x80 + (trail - 63);
            uint8_t bytes[2] = {uint8_t(lead_byte), uint8_t(trail_byte)};
            uint32_t cp = convert.Convert(bytes, 2);
            auto it = font.find(cp);
            if (cp == 0 || it == font.end()) continue;
            Glyph16 g = ToFullWidth(it->second, cp);
            if (embolden) Embolden(g);
            wide.push_back(g);
            index[lead * kTrails + trail] = uint16_t(wide.size());
        }
    }

    std::ostringstream out;
    out << "// Generated by tessel_fontgen from " << argv[1] << "; do not edit.\n"
        << "#include \"platform/draw/font.h\"\n\nnamespace kit::font {\n\n"
        << "const uint8_t kSingleGlyphs[256][16] = {\n";
    for (auto& g : single) { WriteBytes(out, g); out << ",\n"; }
    out << "};\n\nconst uint16_t kDoubleIndex[" << kLeads * kTrails << "] = {\n";
    for (size_t i = 0; i < index.size(); ++i) out << index[i] << ((i % 32 == 31) ? ",\n" : ",");
    out << "};\n\nconst uint8_t kDoubleGlyphs[" << wide.size() + 1 << "][32] = {\n{},\n";
    for (auto& g : wide) { WriteBytes(out, g); out << ",\n"; }
    out << "};\n\nconst int kDoubleGlyphCount = " << wide.size() << ";\n\n}  // namespace kit::font\n";

    std::ofstream file(argv[2], std::ios::binary | std::ios::trunc);
    file << out.str();
    if (!file.flush()) {
        std::cerr << "tessel_fontgen: cannot write " << argv[2] << "\n";
        return 1;
    }
    std::cout << "tessel_fontgen: " << single_count << " half-width and " << wide.size()
              << " full-width glyphs\n";
    return 0;
}
