// Inside the kit: one running copy per window title.
#pragma once

namespace kit {

// Takes an exclusive lock named after `key` (a lock file under
// $XDG_RUNTIME_DIR or /tmp). The operating system drops it when the process
// ends, however it ends. Returns the lock's descriptor, -1 when another
// process holds it, or -2 when no lock file can be made (nothing is locked).
int AcquireInstanceLock(const char* key);
void ReleaseInstanceLock(int lock);

}  // namespace kit
