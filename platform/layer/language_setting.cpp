// The player's language setting handed to the message catalogs.
#include "platform/layer/layer_language.h"

namespace kit {

// The catalogs take the choice through KitSetLanguage (whose Auto, English
// and Japanese are LanguageChoice's values) once they are in the kit; until
// then every text shows as written, whatever the choice.
void UseLanguageSetting(LanguageChoice language) { static_cast<void>(language); }

}  // namespace kit
