// Inside the layer: where the player's language setting goes.
#pragma once

#include "platform/layer/settings.h"

namespace kit {

// The language settings.ini's [language] ui names; called at every start of
// the kit and whenever the player changes the setting.
void UseLanguageSetting(LanguageChoice language);

}  // namespace kit
