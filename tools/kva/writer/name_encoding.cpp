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

std::string ShowName(const std::string& bytes, uint32_t code_page) {
    std::string text;
    if (FromCodePage(bytes, code_page, text)) return text;
    text.clear();
    for (char c : bytes) {
        const auto byte = static_cast<uint8_t>(c);
        if (byte >= 0x20 && byte < 0x7F) {
            text += c;
        } else {
            char escaped[5];
            snprintf(escaped, sizeof escaped, "\\x%02X", byte);
            text += escaped;
        }
    }
    return text;
}

std::string ShowArchivePath(const std::vector<std::string>& names, uint32_t code_page) {
    std::string joined;
    for (const std::string& name : names) {
        if (!joined.empty()) joined += '/';
        joined += name;
    }
    return ShowName(joined, code_page);
}

namespace {

// The writer checks the names again, but its messages would show them in the
// code page; here a refused name is still shown as the file system has it.
void ConvertChildren(PackEntry& folder, const std::string& path, uint16_t version, uint32_t code_page) {
    for (PackEntry& child : folder.children) {
        const std::string child_path = path + "/" + child.name;
        std::string converted, problem;
        if (ToCodePage(child.name, code_page, converted, problem)) problem = NameProblem(converted, version, code_page);
        if (!problem.empty()) throw PackError("cannot pack \"" + child_path + "\": " + problem);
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
