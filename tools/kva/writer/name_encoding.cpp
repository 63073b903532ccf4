#include "tools/kva/writer/name_encoding.h"

#include <iconv.h>

#include <cerrno>
#include <cstdio>

#include "tools/kva/writer/archive_names.h"

namespace kva {

namespace {

bool PlainAscii(const std::string& text) {
    for (char c : text)
        if (static_cast<uint8_t>(c) >= 0x80) return false;
    return true;
}

// iconv's name for a Windows code page. glibc's CP932 keeps 0x5C as the
// backslash and 0x7E as the tilde, as the archive's names need.
std::string IconvName(uint32_t code_page) { return "CP" + std::to_string(code_page); }

// The whole of `in` converted, or false (unknown code page, or bytes that
// have no place in the other encoding).
bool Convert(const std::string& in, const std::string& to, const std::string& from, std::string& out) {
    const iconv_t converter = iconv_open(to.c_str(), from.c_str());
    if (converter == reinterpret_cast<iconv_t>(-1)) return false;
    out.assign(in.size() * 4 + 8, '\0');
    char* source = const_cast<char*>(in.data());
    size_t source_left = in.size();
    char* target = out.data();
    size_t target_left = out.size();
    const size_t result = iconv(converter, &source, &source_left, &target, &target_left);
    iconv_close(converter);
    if (result == static_cast<size_t>(-1) || source_left != 0) return false;
    out.resize(out.size() - target_left);
    return true;
}

}  // namespace

uint32_t NameCodePage(uint16_t version, uint32_t code_page) {
    return version >= archive_format::HighestVersion ? code_page : archive_format::CodePageShiftJis;
}

bool ToCodePage(const std::string& utf8, uint32_t code_page, std::string& out, std::string& problem) {
    if (PlainAscii(utf8)) {
        out = utf8;
        return true;
    }
    std::string unicode;
    if (!Convert(utf8, "UTF-32LE", "UTF-8", unicode)) {
        problem = "a name that is not UTF-8";
        return false;
    }
    // Several characters share one code: U+00A5 (yen) becomes 0x5C, which the
    // archive reads as a separator, and U+301C (wave dash) reads back as
    // U+FF5E. Only a name that comes back unchanged is taken.
    std::string back;
    if (!Convert(utf8, IconvName(code_page), "UTF-8", out) || !Convert(out, "UTF-8", IconvName(code_page), back) ||
        back != utf8) {
        problem = "a name that code page " + std::to_string(code_page) + " cannot hold";
        return false;
    }
    return true;
}

bool FromCodePage(const std::string& bytes, uint32_t code_page, std::string& out) {
    if (PlainAscii(bytes)) {
        out = bytes;
        return true;
    }
    return Convert(bytes, "UTF-8", IconvName(code_page), out);
}

namespace {

void AppendHex(std::string& out, const char* format, unsigned value) {
    char escaped[8];
    snprintf(escaped, sizeof escaped, format, value);
    out += escaped;
}

// One ASCII byte as ShowText shows it.
void AppendAscii(std::string& out, uint8_t byte, bool keep_backslash, bool escape_slash) {
    switch (byte) {
    case '\\': out += keep_backslash ? "\\" : "\\\\"; return;
    case '\n': out += "\\n"; return;
    case '\r': out += "\\r"; return;
    case '\t': out += "\\t"; return;
    case '/':
        if (escape_slash) {
            out += "\\x2F";
            return;
        }
        break;
    default: break;
    }
    if (byte < 0x20 || byte == 0x7F) {
        AppendHex(out, "\\x%02X", byte);
    } else {
        out += static_cast<char>(byte);
    }
}

// The length of the well-formed UTF-8 sequence at `at` (no overlong forms,
// no surrogates, nothing past U+10FFFF), or 0.
size_t Utf8SequenceAt(const std::string& text, size_t at, uint32_t& code_point) {
    const auto byte = [&](size_t i) { return static_cast<uint8_t>(text[i]); };
    const uint8_t lead = byte(at);
    size_t length;
    uint8_t low = 0x80, high = 0xBF;  // the second byte's range
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
        code_point = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        code_point = lead & 0x0F;
        if (lead == 0xE0) low = 0xA0;
        if (lead == 0xED) high = 0x9F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        code_point = lead & 0x07;
        if (lead == 0xF0) low = 0x90;
        if (lead == 0xF4) high = 0x8F;
    } else {
        return 0;
    }
    if (text.size() - at < length || byte(at + 1) < low || byte(at + 1) > high) return 0;
    for (size_t i = 1; i < length; ++i) {
        if ((byte(at + i) & 0xC0) != 0x80) return 0;
        code_point = (code_point << 6) | (byte(at + i) & 0x3F);
    }
    return length;
}

std::string Escape(const std::string& text, bool keep_backslash, bool escape_slash) {
    std::string shown;
    shown.reserve(text.size());
    for (size_t i = 0; i < text.size();) {
        const auto byte = static_cast<uint8_t>(text[i]);
        if (byte < 0x80) {
            AppendAscii(shown, byte, keep_backslash, escape_slash);
            ++i;
            continue;
        }
        uint32_t code_point = 0;
        const size_t length = Utf8SequenceAt(text, i, code_point);
        if (length == 0) {
            AppendHex(shown, "\\x%02X", byte);
            ++i;
        } else if (code_point <= 0x9F) {  // the C1 controls
            AppendHex(shown, "\\u%04X", code_point);
            i += length;
        } else {
            shown.append(text, i, length);
            i += length;
        }
    }
    return shown;
}

}  // namespace

std::string ShowText(const std::string& text) { return Escape(text, false, false); }

std::string ShowGamePath(const std::string& text) { return Escape(text, true, false); }

std::string ShowName(const std::string& bytes, uint32_t code_page) {
    std::string text;
    if (FromCodePage(bytes, code_page, text)) return Escape(text, false, true);
    std::string shown;
    for (char c : bytes) {
        const auto byte = static_cast<uint8_t>(c);
        if (byte < 0x80) {
            AppendAscii(shown, byte, false, true);
        } else {
            AppendHex(shown, "\\x%02X", byte);
        }
    }
    return shown;
}

std::string ShowArchivePath(const std::vector<std::string>& names, uint32_t code_page) {
    std::string joined;
    for (const std::string& name : names) {
        if (!joined.empty()) joined += '/';
        joined += ShowName(name, code_page);
    }
    return joined;
}

namespace {

// The writer checks the names again, but its messages would show them in the
// code page; here a refused name is still shown as the file system has it.
void ConvertChildren(PackEntry& folder, const std::string& path, uint16_t version, uint32_t code_page) {
    for (PackEntry& child : folder.children) {
        const std::string child_path = path + "/" + child.name;
        std::string converted, problem;
        if (ToCodePage(child.name, code_page, converted, problem)) problem = NameProblem(converted, version, code_page);
        if (!problem.empty()) throw PackError("cannot pack \"" + ShowText(child_path) + "\": " + problem);
        child.name = std::move(converted);
        if (child.is_directory) ConvertChildren(child, child_path, version, code_page);
    }
}

}  // namespace

void ConvertTreeNames(PackEntry& root, const std::string& folder, uint16_t version, uint32_t code_page) {
    // Without a two-byte code page only plain ASCII is written; the writer
    // names whatever else it meets.
    if (version < archive_format::HighestVersion || NameCharsetOf(code_page) == NameCharset::Default) return;
    ConvertChildren(root, folder, version, code_page);
}

}  // namespace kva
