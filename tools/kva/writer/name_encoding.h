// Names between the file system's encoding (UTF-8) and the code page an
// archive writes them in. A name converts only when it converts back to the
// very same text, so whatever is packed extracts under the name it had.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "archive/archive.h"
#include "tools/kva/writer/archive_writer.h"

namespace kva {

// The code page an archive's names are written in: its own in version 4;
// below that there is none, and the Shift-JIS rule of code page 932 reads them.
uint32_t NameCodePage(uint16_t version, uint32_t code_page);
inline uint32_t NameCodePage(const Archive& archive) { return NameCodePage(archive.version, archive.code_page); }

// The archive bytes of a UTF-8 text (a name, a path or a pattern). False with
// `problem` set when the text is not UTF-8 or holds a character the code page
// cannot hold. Plain ASCII passes unchanged in every code page.
bool ToCodePage(const std::string& utf8, uint32_t code_page, std::string& out, std::string& problem);

// UTF-8 for archive bytes; false when they are not text of that code page.
bool FromCodePage(const std::string& bytes, uint32_t code_page, std::string& out);

// Text as kva prints it, on one line and telling every text apart: a
// backslash doubled, control characters escaped (\n, \r, \t, others as
// \xNN, and U+0080 to U+009F as \u0080 to \u009F), and bytes that are not
// UTF-8 as \xNN. For paths on disk and whatever else a user gave.
std::string ShowText(const std::string& text);

// The same for a path in the game's notation, where a backslash separates
// names: backslashes stay as they are, everything else is escaped as above.
std::string ShowGamePath(const std::string& text);

// For listings and messages, one name inside an archive: its UTF-8 text
// shown as ShowText shows it, with '/' as \x2F so that it cannot pass for a
// separator; where the bytes are not text of the code page, every byte
// outside printable ASCII as \xNN, a backslash doubled and '/' as \x2F.
std::string ShowName(const std::string& bytes, uint32_t code_page);

// A path inside an archive: its names shown as ShowName shows them, joined
// by '/'.
std::string ShowArchivePath(const std::vector<std::string>& names, uint32_t code_page);

// Converts every name of a tree read from disk (`folder`, named in messages)
// for an archive of this version and code page; PackError names the first
// that cannot be converted.
void ConvertTreeNames(PackEntry& root, const std::string& folder, uint16_t version, uint32_t code_page);

}  // namespace kva
