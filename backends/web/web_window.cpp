// Browser window backend: the page's canvas is the window, a WebGL 2
// context (drawn through emscripten's desktop GL emulation) is its GL
// context, and the page's key, visibility and fullscreen events fill the
// event queue, behind the plain table of platform/window_backend.h.
//
// Does: the canvas sized to the window's size; full screen through the
// Fullscreen API, which the page requested when "fullscreen mode?" was
// answered (browsers grant it only inside a user's gesture); keys as
// Windows virtual-key codes (the browser's keyCode is one); a hidden tab
// counts as minimised; leaving full screen counts as Escape, because the
// browser keeps the Escape key for itself while the page is full screen.
// Does not: resizing, a second canvas, mouse input, a swap of its own (the
// browser shows the canvas when the animation-frame callback returns).
// Depends on: emscripten's html5.h and the page's canvas "#canvas"
// (backends/web/page/index.html).
#include <emscripten/emscripten.h>
#include <emscripten/html5.h>

#include "backends/web/web_backend.h"
#include "platform/keys.h"
#include "platform/window_backend.h"

static constexpr const char* canvasSelector = "#canvas";
static EMSCRIPTEN_WEBGL_CONTEXT_HANDLE context = 0;
static bool fullscreenShow = false;

// Events wait here between the browser's callbacks and the loop's passes.
// A full queue drops the newest event: nobody types 256 keys in one frame.
static constexpr int queueCapacity = 256;
static WindowEvent queue[queueCapacity];
static int queueHead = 0, queueCount = 0;

static void pushEvent(const WindowEvent& event) {
    if (queueCount == queueCapacity) return;
    queue[(queueHead + queueCount) % queueCapacity] = event;
    ++queueCount;
}

static bool takeEvent(WindowEvent& event) {
    if (queueCount == 0) return false;
    event = queue[queueHead];
    queueHead = (queueHead + 1) % queueCapacity;
    --queueCount;
    return true;
}

static EM_BOOL onKey(int type, const EmscriptenKeyboardEvent* key, void*) {
    WindowEvent event;
    event.kind = type == EMSCRIPTEN_EVENT_KEYDOWN ? WindowEvent::Kind::KeyDown : WindowEvent::Kind::KeyUp;
    event.key = key->keyCode > 0 && key->keyCode < 256 ? static_cast<int>(key->keyCode) : -1;
    pushEvent(event);
    // The show's own keys do nothing else in the page (F1 would open the
    // browser's help); every other key keeps its browser meaning.
    return event.key == keyEscape || event.key == keyEnter || event.key == keyF1;
}

static EM_BOOL onVisibility(int, const EmscriptenVisibilityChangeEvent* visibility, void*) {
    WindowEvent event;
    event.kind = WindowEvent::Kind::Activity;
    event.drawing = !visibility->hidden;
    pushEvent(event);
    return false;
}

static EM_BOOL onFullscreenChange(int, const EmscriptenFullscreenChangeEvent* change, void*) {
    if (fullscreenShow && !change->isFullscreen) {
        WindowEvent press;
        press.kind = WindowEvent::Kind::KeyDown;
        press.key = keyEscape;
        pushEvent(press);
        WindowEvent release = press;
        release.kind = WindowEvent::Kind::KeyUp;
        pushEvent(release);
    }
    return false;
}

static bool openDisplay() {
    emscripten_set_keydown_callback(EMSCRIPTEN_EVENT_TARGET_WINDOW, nullptr, true, onKey);
    emscripten_set_keyup_callback(EMSCRIPTEN_EVENT_TARGET_WINDOW, nullptr, true, onKey);
    emscripten_set_visibilitychange_callback(nullptr, true, onVisibility);
    emscripten_set_fullscreenchange_callback(EMSCRIPTEN_EVENT_TARGET_DOCUMENT, nullptr, true, onFullscreenChange);
    return true;
}

static void closeDisplay() {
    emscripten_set_keydown_callback(EMSCRIPTEN_EVENT_TARGET_WINDOW, nullptr, true, nullptr);
    emscripten_set_keyup_callback(EMSCRIPTEN_EVENT_TARGET_WINDOW, nullptr, true, nullptr);
    emscripten_set_visibilitychange_callback(nullptr, true, nullptr);
    emscripten_set_fullscreenchange_callback(EMSCRIPTEN_EVENT_TARGET_DOCUMENT, nullptr, true, nullptr);
}

// The screen in device pixels, as a desktop reports its display mode.
EM_JS(int, screenPixels, (int vertical), {
    const ratio = window.devicePixelRatio || 1;
    return Math.round((vertical ? screen.height : screen.width) * ratio);
});

static bool readDesktopSize(int& width, int& height) {
    width = screenPixels(0);
    height = screenPixels(1);
    return width > 0 && height > 0;
}

EM_JS(int, pageIsFullscreen, (), { return document.fullscreenElement ? 1 : 0; });
EM_JS(void, setPageTitle, (const char* title), { document.title = UTF8ToString(title); });

static bool openWindow(const char* title, int, int, int width, int height, bool& fullscreen) {
    setPageTitle(title);
    if (emscripten_set_canvas_element_size(canvasSelector, width, height) != EMSCRIPTEN_RESULT_SUCCESS) return false;
    // The page asked for full screen when the question was answered; a
    // refusal leaves the show in the page at the screen's size.
    if (fullscreen && !pageIsFullscreen()) fullscreen = false;
    fullscreenShow = fullscreen;
    return true;
}

// Emscripten's GL emulation sets itself up on a new context only when
// told, as its own context helpers do; the desktop values that WebGL does
// not know are translated first (backends/web/page/gl_dialect.js).
EM_JS(void, startGlEmulation, (), {
    Module.adaptGlToWebGl(GLctx);
    Module.ctx = GLctx;
    Module.useWebGL = true;
    Browser.moduleContextCreatedCallbacks.forEach((callback) => callback());
});

static bool createContext() {
    EmscriptenWebGLContextAttributes attributes;
    emscripten_webgl_init_context_attributes(&attributes);
    attributes.alpha = false;
    attributes.depth = true;
    attributes.stencil = false;
    attributes.antialias = false;
    // WebGL 2: the targets' sizes are not powers of two, yet they repeat,
    // and the quads' vertices are integers; WebGL 1 allows neither.
    attributes.majorVersion = 2;
    context = emscripten_webgl_create_context(canvasSelector, &attributes);
    if (context <= 0) {
        context = 0;
        return false;
    }
    if (emscripten_webgl_make_context_current(context) != EMSCRIPTEN_RESULT_SUCCESS) return false;
    startGlEmulation();
    return true;
}

// The window's icon becomes the page's icon.
EM_JS(void, setPageIcon, (const unsigned char* rgba, int width, int height), {
    const canvas = document.createElement("canvas");
    canvas.width = width;
    canvas.height = height;
    const image = new ImageData(new Uint8ClampedArray(HEAPU8.subarray(rgba, rgba + width * height * 4)), width, height);
    canvas.getContext("2d").putImageData(image, 0, 0);
    let link = document.querySelector("link[rel=icon]");
    if (!link) {
        link = document.createElement("link");
        link.rel = "icon";
        document.head.appendChild(link);
    }
    link.href = canvas.toDataURL("image/png");
});

static void setIcon(const unsigned char* rgba, int width, int height) { setPageIcon(rgba, width, height); }

EM_JS(void, showCanvas, (), { Module.cinderveilPage.showCanvas(); });

static void showWindow() { showCanvas(); }

static void readDrawableSize(int& width, int& height) {
    if (emscripten_get_canvas_element_size(canvasSelector, &width, &height) != EMSCRIPTEN_RESULT_SUCCESS)
        width = height = 0;
}

static void swapBuffers() {}

static void restoreDisplayMode() {
    fullscreenShow = false;
    emscripten_exit_fullscreen();
}

static bool hasContext() { return context != 0; }

static bool unbindContext() { return emscripten_webgl_make_context_current(0) == EMSCRIPTEN_RESULT_SUCCESS; }

static void deleteContext() {
    emscripten_webgl_destroy_context(context);
    context = 0;
}

static void destroyWindow() {}

const WindowBackend webWindowBackend{
    openDisplay,
    closeDisplay,
    readDesktopSize,
    openWindow,
    createContext,
    setIcon,
    showWindow,
    readDrawableSize,
    takeEvent,
    swapBuffers,
    restoreDisplayMode,
    GlSurfaceRelease{hasContext, unbindContext, deleteContext, destroyWindow},
};
