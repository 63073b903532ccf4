/*
 * Checks whether a byte string can stand as a name in an archive, folds it to its lookup key and
 * sums that key. NameProblem picks one well-formedness check by code page and scans for separators
 * only after that check passes. The scans that know two-byte characters step over both bytes at
 * once, since a second byte may have the value of a backslash or a small letter.
 */
#include "tools/kva/writer/archive_names.h"

namespace kva {

namespace {

bool ValidShiftJis(const std::string& name) {
    for (size_t i = 0; i < name.size(); ++i) {
        const auto byte = static_cast<uint8_t>(name[i]);
        if (byte < 0x80 || (byte >= 0xA1 && byte <= 0xDF)) continue;  // ASCII, half-width kana
        // A first byte at the very end has no partner, so the name is refused before ++i could
        // step past it.
        if (!StartsTwoByteCharacter(NameCharset::ShiftJis, byte) || i + 1 == name.size()) return false;
        const auto trail = static_cast<uint8_t>(name[++i]);
        if (trail < 0x40 || trail == 0x7F || trail > 0xFC) return false;
    }
    return true;
}

// GB2312, Hangul and Big5: a byte with the top bit set starts a pair.
bool ValidTopBitPairs(const std::string& name) {
    for (size_t i = 0; i < name.size(); ++i) {
        const auto byte = static_cast<uint8_t>(name[i]);
        if (byte < 0x80) continue;
        if (byte == 0x80 || byte == 0xFF || i + 1 == name.size()) return false;
        const auto trail = static_cast<uint8_t>(name[++i]);
        if (trail < 0x40 || trail == 0x7F || trail == 0xFF) return false;
    }
    return true;
}

bool PlainAscii(const std::string& name) {
    for (char c : name)
        if (static_cast<uint8_t>(c) >= 0x80) return false;
    return true;
}

// Single-byte separators outside two-byte characters.
bool HoldsSeparator(const std::string& name, NameCharset charset) {
    for (size_t i = 0; i < name.size(); ++i) {
        const auto byte = static_cast<uint8_t>(name[i]);
        if (StartsTwoByteCharacter(charset, byte)) {
            // The second byte is skipped unread: in Shift-JIS 0x95 0x5C is one character, and its
            // 0x5C is no separator.
            ++i;
            continue;
        }
        if (byte == '\\' || byte == '/' || byte == 0) return true;
    }
    return false;
}

}  // namespace

std::string NameProblem(const std::string& name, uint16_t version, uint32_t code_page) {
    if (name.empty()) return "an empty name";
    if (name == "." || name == "..") return "a name that means a folder level";
    if (name.size() > archive_format::MaxNameLength) return "a name longer than 1023 bytes";
    // Below version 4 the code page given is ignored: version 3 with 932 yields page 0, and so the
    // ASCII check.
    const uint32_t page = version >= 4 ? code_page : 0;
    bool valid = true;
    switch (page) {
    case archive_format::CodePageShiftJis: valid = ValidShiftJis(name); break;
    case archive_format::CodePageGb2312:
    case archive_format::CodePageHangul:
    case archive_format::CodePageBig5: valid = ValidTopBitPairs(name); break;
    default: valid = PlainAscii(name); break;
    }
    if (!valid) {
        return page == 0 ? "a name that is not plain ASCII (this archive has no code page)"
                         : "a name that code page " + std::to_string(page) + " cannot write";
    }
    if (HoldsSeparator(name, NameCharsetOf(page))) return "a name holding a path separator";
    return {};
}

std::string KeyName(const std::string& name, NameCharset charset) {
    std::string key = name;
    for (size_t i = 0; i < key.size(); ++i) {
        const auto byte = static_cast<uint8_t>(key[i]);
        if (StartsTwoByteCharacter(charset, byte)) {
            ++i;
        } else if (byte >= 'a' && byte <= 'z') {
            key[i] = static_cast<char>(byte - 'a' + 'A');
        }
    }
    return key;
}

uint16_t NameParity(const std::string& key_name) {
    uint32_t sum = 0;
    // Without the cast a signed char would add 0x83 as -125. Even 1023 bytes of 255 make 260865,
    // well inside 32 bits, and the return keeps the low 16.
    for (char c : key_name) sum += static_cast<uint8_t>(c);
    return static_cast<uint16_t>(sum);
}

}  // namespace kva
