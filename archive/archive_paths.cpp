// Full paths: the absolute, upper-cased form of a path that the registry, the
// memo and the archive walk compare and build candidates from.
#include <unistd.h>

#include <atomic>
#include <vector>

#include "archive/archive_access.h"

namespace {

std::atomic<NameCharset> g_process_charset{NameCharset::Default};

bool IsSeparator(char c) { return c == '\\' || c == '/'; }

// Takes one component from `p`, upper-casing single-byte letters; stops at a
// separator or the end. Two-byte characters are copied whole.
const char* CollectComponent(const char* p, NameCharset charset, std::string& out) {
    out.clear();
    while (*p && !IsSeparator(*p)) {
        const uint8_t byte = static_cast<uint8_t>(*p);
        if (StartsTwoByteCharacter(charset, byte) && p[1]) {
            out += p[0];
            out += p[1];
            p += 2;
            continue;
        }
        out += (byte >= 'a' && byte <= 'z') ? static_cast<char>(byte - 'a' + 'A') : *p;
        ++p;
    }
    return p;
}

// The full path under construction, with where each component begins so that
// ".." never cuts inside a two-byte character.
struct FullPath {
    std::string text;
    std::vector<size_t> starts;  // position of each component's backslash
    void Append(const std::string& component) {
        starts.push_back(text.size());
        text += '\\';
        text += component;
    }
    void DropLast() {
        if (starts.empty()) return;  // ".." at the root stays at the root
        text.resize(starts.back());
        starts.pop_back();
    }
};

}  // namespace

void SetProcessNameCharset(NameCharset charset) { g_process_charset.store(charset); }
NameCharset ProcessNameCharset() { return g_process_charset.load(); }

bool MakeFullPath(const char* path, std::string& full) {
    const NameCharset charset = ProcessNameCharset();
    FullPath result;
    std::string component;
    const bool absolute = path && IsSeparator(path[0]);
    if (!absolute) {
        // Only a relative path needs the current directory, which may be
        // gone or unreadable.
        char cwd[4096];
        if (!getcwd(cwd, sizeof cwd)) return false;
        for (const char* p = cwd; *p;) {
            if (IsSeparator(*p)) {
                ++p;
                continue;
            }
            p = CollectComponent(p, charset, component);
            result.Append(component);
        }
    }
    if (path) {
        const char* p = path;
        // One or two leading separators both mean the root.
        if (absolute) p += IsSeparator(p[1]) && p[1] == p[0] ? 2 : 1;
        while (true) {
            p = CollectComponent(p, charset, component);
            if (*p == 0) {
                if (!component.empty()) result.Append(component);  // "." and ".." last are names
                break;
            }
            ++p;  // the separator
            if (component.empty() || component == ".") continue;
            if (component == "..") {
                result.DropLast();
                continue;
            }
            result.Append(component);
        }
    }
    full = result.text.empty() ? "\\" : result.text;
    return full.size() <= MaxFullPath;
}
