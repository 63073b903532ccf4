// The player's language setting handed to the message catalogs.
#include "platform/layer/layer_language.h"

namespace kit {

// The catalogs take the choice through KitSetLanguage once they are in the
// kit; until then every text shows as written, whatever the choice.
void UseLanguageSetting(const char* ui) { static_cast<void>(ui); }

}  // namespace kit
