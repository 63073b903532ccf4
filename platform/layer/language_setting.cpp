// The player's language setting handed to the message catalogs.
#include "platform/kit_language.h"
#include "platform/layer/layer_language.h"

namespace kit {

void UseLanguageSetting(LanguageChoice language) {
    switch (language) {
    case LanguageChoice::English: KitSetLanguage(KitLanguageEnglish); break;
    case LanguageChoice::Japanese: KitSetLanguage(KitLanguageJapanese); break;
    default: KitSetLanguage(KitLanguageAuto); break;
    }
}

}  // namespace kit
