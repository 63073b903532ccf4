// The release number, from the one place the build sets it.
#include "platform/kit_system.h"
#include "tessel_version.h"

const char* KitVersion() { return TESSEL_VERSION; }
