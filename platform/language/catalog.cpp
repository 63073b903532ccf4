// Message catalogs: until a catalog is loaded every text shows as written.
#include "platform/kit_language.h"

const char* KitText(const char* source) { return source; }
