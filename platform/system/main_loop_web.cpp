// The frame loop's waits in a browser page: the game's loop and the kit's
// modal loops block, so a wait hands control back to the page (the build
// links with ASYNCIFY, which unwinds the stack here and rewinds it when the
// page's timer fires). Drawing, input, sound and storage all run meanwhile.
#include <emscripten.h>

#include <cstdint>

#include "platform/kit_system.h"
#include "platform/system/main_loop.h"

namespace kit {

int64_t MonotonicMs() { return static_cast<int64_t>(emscripten_get_now()); }

void WaitMs(int ms) { emscripten_sleep(static_cast<unsigned>(ms)); }

// The page's first screen asked the start-up question before the game
// started (web/page.js keeps the answer): 1 play in the page, 0 leave.
EM_JS(int, PageStartAnswerFromPage, (), { return Module['tesselStartAnswer'] === 'leave' ? 0 : 1; });

int PageStartAnswer() { return PageStartAnswerFromPage() ? KitAnswerYes : KitAnswerCancel; }

}  // namespace kit
