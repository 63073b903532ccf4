// Inside the layer: where the player's language setting goes.
#pragma once

namespace kit {

// "auto", "en" or "ja", as settings.ini's [language] ui says; called at every
// start of the kit and whenever the player changes the setting.
void UseLanguageSetting(const char* ui);

}  // namespace kit
