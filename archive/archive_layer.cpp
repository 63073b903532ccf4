// Life cycle of the archive layer and its error-log hook.
#include <atomic>

#include "archive/file_ops.h"
#include "archive/plain_file_ops.h"

namespace {
std::atomic<ArchiveErrorLogHook> g_error_log{nullptr};
std::atomic<bool> g_started{false};
}  // namespace

void SetArchiveErrorLog(ArchiveErrorLogHook hook) { g_error_log.store(hook); }

// The hook is loaded once into a local, so clearing it from another thread between the test and
// the call cannot lead to a null call.
void WriteArchiveErrorLog(const char* message) {
    if (ArchiveErrorLogHook hook = g_error_log.load()) hook(message);
}

const FileOps& ArchiveFileOps() { return PlainFileOpsTable; }

// The exchange lets just one of several concurrent callers get 0; the others get -1.
int StartArchiveLayer() {
    bool expected = false;
    return g_started.compare_exchange_strong(expected, true) ? 0 : -1;
}

int StopArchiveLayer() {
    bool expected = true;
    return g_started.compare_exchange_strong(expected, false) ? 0 : -1;
}
