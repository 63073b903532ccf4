// Prints what KitText gives for two texts, one line each: a Japanese source
// (the start-up question) and an English one (a failed-start message). Each
// argument (auto, en, ja) is then given to KitSetLanguage in turn, and the
// two lines printed again; "strerror" prints the C library's message for a
// missing file instead. The choice test runs it in environments of its own.
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "platform/kit_language.h"

namespace {

void Print() {
    std::printf("%s\n%s\n", KitText("ウィンドウモードで起動しますか？"), KitText("cannot start: %s"));
}

}  // namespace

int main(int argc, char** argv) {
    Print();
    for (int i = 1; i < argc; ++i) {
        const char* name = argv[i];
        if (std::strcmp(name, "strerror") == 0) {
            std::printf("%s\n", std::strerror(ENOENT));
            continue;
        }
        KitSetLanguage(std::strcmp(name, "en") == 0   ? KitLanguageEnglish
                       : std::strcmp(name, "ja") == 0 ? KitLanguageJapanese
                                                      : KitLanguageAuto);
        Print();
    }
    return 0;
}
