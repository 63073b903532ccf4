// The rules names follow inside an archive: which byte strings a code page can
// write, and the upper-cased key name with its unit count and parity.
#pragma once
#include <cstdint>
#include <string>

#include "archive/archive_format.h"

namespace kva {

// Empty when `name` can be written as one component of an archive of this
// version and code page; otherwise why not. Names in the two-byte code pages
// (932, 936, 949, 950) must be well-formed in that page; any other page, and
// every archive below version 4, carries plain ASCII only. Empty names, "."
// and "..", and names holding a separator or a zero byte are refused.
std::string NameProblem(const std::string& name, uint16_t version, uint32_t code_page);

// Letters a to z upper-cased, both bytes of two-byte characters kept.
std::string KeyName(const std::string& name, NameCharset charset);

// The sum of the key name's bytes modulo 65536.
uint16_t NameParity(const std::string& key_name);

}  // namespace kva
