// Browser platform services: the page's answer to the question, message
// boxes shown in the page, the high-resolution counter and the GL
// entry-point lookup, behind the plain pointers of platform/services.h.
//
// Does: "fullscreen mode?" is asked by the page before the program starts
// (the answer is also the gesture that lets the page go full screen and
// play sound), so the question box returns that answer; information and
// error boxes appear over the canvas and as one console line each; the
// counter is performance.now() in microseconds; the lookup is emscripten's,
// which also knows the desktop names of the emulated GL.
// Does not: block while a box is shown (a page cannot), so a failure box
// does not hold the program.
// Depends on: emscripten, and the page's `Module.cinderveilPage`
// (backends/web/page/page.js).
#include "backends/web/web_backend.h"
#include "platform/services.h"

#include <emscripten/emscripten.h>

extern "C" void* emscripten_GetProcAddress(const char* name);

EM_JS(int, pageAnswer, (), { return Module.cinderveilPage.fullscreenAnswer ? 1 : 0; });

EM_JS(void, showPageMessage, (const char* text, const char* caption, int error), {
    Module.cinderveilPage.showMessage(UTF8ToString(caption), UTF8ToString(text), error != 0);
});

bool webMessageBox(const char* text, const char* caption, MessageBoxKind kind) {
    if (kind == MessageBoxKind::Question) return pageAnswer() != 0;
    showPageMessage(text, caption, kind == MessageBoxKind::Error);
    return true;
}

static int64_t microsecondFrequency() { return 1000000; }
static int64_t microsecondCount() { return static_cast<int64_t>(emscripten_get_now() * 1000.0); }

const CounterSource webCounter{microsecondFrequency, microsecondCount};

void* webGlLookup(const char* name) { return emscripten_GetProcAddress(name); }

