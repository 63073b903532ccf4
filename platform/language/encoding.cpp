// Text conversions between the catalogs (UTF-8) and the kit's font
// (Shift-JIS, code page 932), and printf into a string.
#include <iconv.h>

#include <algorithm>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <string>

#include "platform/language/language.h"

namespace kit {
namespace {

// Length of the UTF-8 character starting with `lead` (1 for a stray byte).
size_t Utf8Length(unsigned char lead) {
    if (lead >= 0xF0 && lead <= 0xF7) return 4;
    if (lead >= 0xE0) return lead <= 0xEF ? 3 : 1;
    if (lead >= 0xC2) return 2;
    return 1;
}

// Converts with iconv; a character that cannot be converted becomes "?",
// and the conversion goes on after it (`skip` says how far).
std::string Convert(const char* to, const char* from, const std::string& text, size_t (*skip)(const char*, size_t)) {
    std::string out;
    iconv_t convert = iconv_open(to, from);
    if (convert == reinterpret_cast<iconv_t>(-1)) return text;
    std::string in(text);
    char* in_ptr = in.data();
    size_t in_left = in.size();
    while (in_left > 0) {
        char buffer[256];
        char* out_ptr = buffer;
        size_t out_left = sizeof buffer;
        const size_t result = iconv(convert, &in_ptr, &in_left, &out_ptr, &out_left);
        out.append(buffer, out_ptr);
        if (result == static_cast<size_t>(-1) && errno != E2BIG) {
            out += '?';
            const size_t step = std::min(in_left, skip(in_ptr, in_left));
            in_ptr += step;
            in_left -= step;
            iconv(convert, nullptr, nullptr, nullptr, nullptr);
        }
    }
    iconv_close(convert);
    return out;
}

size_t SkipUtf8Character(const char* at, size_t) { return Utf8Length(static_cast<unsigned char>(*at)); }
size_t SkipByte(const char*, size_t) { return 1; }

}  // namespace

std::string Utf8ToShiftJis(const std::string& text) { return Convert("CP932", "UTF-8", text, SkipUtf8Character); }

std::string ShiftJisToUtf8(const std::string& text) { return Convert("UTF-8", "CP932", text, SkipByte); }

std::string FormatText(const char* format, ...) {
    va_list args;
    va_start(args, format);
    va_list copy;
    va_copy(copy, args);
    const int length = std::vsnprintf(nullptr, 0, format, copy);
    va_end(copy);
    std::string out;
    if (length > 0) {
        out.resize(static_cast<size_t>(length) + 1);
        std::vsnprintf(out.data(), out.size(), format, args);
        out.resize(static_cast<size_t>(length));
    }
    va_end(args);
    return out;
}

}  // namespace kit
