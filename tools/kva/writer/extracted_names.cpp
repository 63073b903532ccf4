#include "tools/kva/writer/extracted_names.h"

#include <climits>

#include "tools/kva/writer/name_encoding.h"

namespace kva {

bool ExtractedNames::Enter(const VisitedEntry& entry, std::string& name, std::string& problem) {
    problem = Problem(entry.path.back(), name);
    // A folder's contents are checked against one another whatever its own
    // name, so Leave always has a level to end.
    if (entry.record.IsDirectory()) seen_.emplace_back();
    return problem.empty();
}

std::string ExtractedNames::Problem(const std::string& bytes, std::string& name) {
    // The file system's names are UTF-8; the archive's are in its code page.
    if (!FromCodePage(bytes, code_page_, name)) return "a name that is not text of code page " + std::to_string(code_page_);
    // '/' is the separator on disk, '\' the archive's own; neither may hide
    // inside a name.
    if (name.empty() || name == "." || name == ".." || name.find('/') != std::string::npos ||
        name.find('\\') != std::string::npos)
        return "a name that would land outside the folder";
    if (name.size() > NAME_MAX) return "a name longer than the " + std::to_string(NAME_MAX) + " bytes a file system holds";
    // Compared as extracted: two code-page spellings of one character are one name on disk.
    if (!seen_.back().insert(name).second) return "a name that an earlier entry of its folder has";
    return {};
}

}  // namespace kva
