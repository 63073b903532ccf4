// Operating-system services: the question box and the kit's error log.
#include <SDL.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "archive/plain_file_ops.h"
#include "platform/headless/headless_drive.h"
#include "platform/kit_language.h"
#include "platform/kit_system.h"
#include "platform/kit_window.h"
#include "platform/language/language.h"
#include "platform/layer/layer.h"
#include "platform/prompt/question_box.h"
#include "platform/system/main_loop.h"

namespace {

bool log_on = true;   // the kit logs unless told not to
FILE* log_file = nullptr;

// `text` with each run of more than `columns` bytes broken at its last
// space (a word longer than a line stays whole).
std::string WrapAtSpaces(const char* text, size_t columns) {
    std::string out = text;
    size_t line_start = 0, last_space = std::string::npos;
    for (size_t i = 0; i < out.size(); ++i) {
        if (out[i] == '\n') {
            line_start = i + 1;
            last_space = std::string::npos;
        } else if (out[i] == ' ') {
            last_space = i;
        }
        if (i - line_start >= columns && last_space != std::string::npos && last_space > line_start) {
            out[last_space] = '\n';
            line_start = last_space + 1;
            last_space = std::string::npos;
        }
    }
    return out;
}

}  // namespace

int KitAskYesNoCancel(const char* text_sjis, const char* caption_sjis) {
    if (kit::Headless()) return kit::HeadlessAnswer();
#if defined(__EMSCRIPTEN__)
    return kit::PageStartAnswer();
#endif
    // The player's settings choose the box's default answer and its language.
    kit::LoadPlayerSettings();
    // The kit draws the box itself. SDL's box on X11 draws with the X
    // server's core fonts, which on most desktops hold no Japanese: the
    // question came out as a row of stray Latin letters.
    const int answer = kit::AskWithOwnBox(text_sjis, kit::ShiftJisToUtf8(caption_sjis ? caption_sjis : "").c_str());
    // No window at all (no display): go on as with Yes, so that the start
    // that follows says on stderr why the game cannot run.
    return answer < 0 ? KitAnswerYes : answer;
}

void KitSetLogFile(int on) {
    log_on = on != 0;
    if (!log_on && log_file) {
        std::fclose(log_file);
        log_file = nullptr;
    }
}

void KitErrorLog(const char* message) {
    if (!log_on || !message) return;
    if (!log_file) log_file = OpenRegularForWriting("kit_log.txt");
    if (!log_file) return;
    // One line per message, whether or not it brings its own line end.
    const size_t length = std::strlen(message);
    std::fprintf(log_file, length > 0 && message[length - 1] == '\n' ? "%s" : "%s\n", message);
    std::fflush(log_file);
}

void KitReportProblem(const char* text) {
    if (!text) return;
    const size_t length = std::strlen(text);
    const int shown = static_cast<int>(length > 0 && text[length - 1] == '\n' ? length - 1 : length);
    std::fprintf(stderr, "tessel: %.*s\n", shown, text);
    KitErrorLog(text);
}

void KitReportStartFailure(const char* text) {
    if (!text) return;
    // Not in the error log: before the game's folder is entered the log
    // would land in whatever folder the game was started from.
    std::fprintf(stderr, "tessel: %s\n", text);
    if (isatty(STDERR_FILENO) || kit::Headless()) return;
    const char* no_box = std::getenv("TESSEL_NO_MESSAGE_BOX");
    if (no_box && no_box[0]) return;
    const char* caption = KitText("Tessel cannot start");
    // SDL's box shows each line at its full length: the text is broken at
    // spaces into lines of a width that fits a small screen.
    if (SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_ERROR, caption, WrapAtSpaces(text, 72).c_str(), nullptr) == 0) return;
    // No box from SDL (no display it can reach, or no way to draw one): the
    // kit's own, which fails as quietly where there is no display at all.
    kit::ShowMessageWithOwnBox(text, caption);
}
