// One running copy per window title, in a browser page: every page is its
// own copy with its own memory, so there is nothing to lock. Two tabs of the
// same page share the browser's storage; the last one to save wins.
#include "platform/system/instance_lock.h"

namespace kit {

std::string InstanceLockKey(const char* title, const char*) { return title ? title : ""; }

std::string InstanceLockPath(const char*) { return {}; }

int AcquireInstanceLock(const char*) { return 0; }

void ReleaseInstanceLock(int) {}

}  // namespace kit
