// The archive settings and the choice of file-operation set they make.
#include <atomic>
#include <cstring>

#include "archive/file_ops.h"

namespace {

ArchiveSettings g_settings = {true, "", false, ""};
// Null until the first SetArchiveUse call; until then CurrentFileOps goes by
// g_settings.use_archives, which starts out true and so gives the archive set.
std::atomic<const FileOps*> g_current_ops{nullptr};

}  // namespace

const ArchiveSettings& CurrentArchiveSettings() { return g_settings; }

const FileOps& CurrentFileOps() {
    const FileOps* ops = g_current_ops.load(std::memory_order_acquire);
    if (ops == nullptr) return g_settings.use_archives ? ArchiveFileOps() : PlainFileOps();
    return *ops;
}

int SetArchiveUse(int on) {
    const bool wanted = on != 0;
    // The null test lets a first SetArchiveUse(1) store the pointer although it matches the
    // default.
    if (wanted == g_settings.use_archives && g_current_ops.load() != nullptr) return 0;
    g_settings.use_archives = wanted;
    g_current_ops.store(wanted ? &ArchiveFileOps() : &PlainFileOps(), std::memory_order_release);
    return 0;
}

int SetArchiveExtension(const char* text) {
    // The scan stops at the field's size, 64, so a longer text also measures 64 and is refused
    // whole; 63 characters is the longest kept.
    const size_t length = text ? strnlen(text, sizeof(g_settings.extension)) : 0;
    if (length == 0 || length >= sizeof(g_settings.extension)) {
        g_settings.extension[0] = 0;  // back to the default extension
        return 0;
    }
    memcpy(g_settings.extension, text, length);
    g_settings.extension[length] = 0;
    return 0;
}

int SetArchiveKeyString(const char* text) {
    if (text == nullptr) {
        g_settings.has_key_string = false;
        g_settings.key_string[0] = 0;
        return 0;
    }
    // Unlike the extension, a long key string is cut, not refused: of 15 characters the first 12
    // stay.
    const size_t length = strnlen(text, sizeof(g_settings.key_string) - 1);
    memcpy(g_settings.key_string, text, length);
    g_settings.key_string[length] = 0;
    g_settings.has_key_string = true;
    return 0;
}
