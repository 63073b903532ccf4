// Operating-system services: the question box and the kit's error log.
#include <SDL.h>
#include <iconv.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "archive/plain_file_ops.h"
#include "platform/headless/headless_drive.h"
#include "platform/kit_system.h"
#include "platform/kit_window.h"
#include "platform/prompt/question_box.h"
#include "platform/system/main_loop.h"

namespace {

bool log_on = true;   // the kit logs unless told not to
FILE* log_file = nullptr;

std::string ShiftJisToUtf8(const char* text) {
    std::string out;
    if (!text) return out;
    iconv_t convert = iconv_open("UTF-8", "CP932");
    if (convert == reinterpret_cast<iconv_t>(-1)) return text;
    std::string in(text);
    char* in_ptr = in.data();
    size_t in_left = in.size();
    while (in_left > 0) {
        char buffer[256];
        char* out_ptr = buffer;
        size_t out_left = sizeof buffer;
        size_t result = iconv(convert, &in_ptr, &in_left, &out_ptr, &out_left);
        out.append(buffer, out_ptr);
        if (result == static_cast<size_t>(-1) && errno != E2BIG) {
            // An invalid byte: show a replacement mark and go on after it.
            out += "?";
            ++in_ptr;
            --in_left;
        }
    }
    iconv_close(convert);
    return out;
}

}  // namespace

int KitAskYesNoCancel(const char* text_sjis, const char* caption_sjis) {
    if (kit::Headless()) return kit::HeadlessAnswer();
#if defined(__EMSCRIPTEN__)
    return kit::PageStartAnswer();
#endif
    // The kit draws the box itself. SDL's box on X11 draws with the X
    // server's core fonts, which on most desktops hold no Japanese: the
    // question came out as a row of stray Latin letters.
    const int answer = kit::AskWithOwnBox(text_sjis, ShiftJisToUtf8(caption_sjis).c_str());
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
