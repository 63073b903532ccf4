// Inside the kit: a compiled message catalog (a gettext .mo file) read into
// memory and looked up without the C library, for C libraries whose gettext
// cannot be used (the browser build's). Every offset is checked, so a
// damaged file finds nothing rather than reading outside itself.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

namespace kit {

class MoFile {
public:
    // Takes the file's bytes; false, and finds nothing, when they are not a
    // catalog (wrong magic number, tables outside the file).
    bool Load(std::string bytes);
    // The translation of `msgid`, or null. The result lives as long as the
    // MoFile and is not moved by moving it.
    const char* Find(std::string_view msgid) const;

private:
    std::string bytes_;
    bool swapped_ = false;   // written on a machine of the other byte order
    uint32_t count_ = 0, originals_ = 0, translations_ = 0;

    uint32_t Word(size_t at) const;
    // The string of table entry `index` (originals or translations); false
    // when it lies outside the file or lacks its terminating zero.
    bool Entry(uint32_t table, uint32_t index, std::string_view& text) const;
};

}  // namespace kit
