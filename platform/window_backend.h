// The seam between the window and the platform: every call that window
// creation, window shutdown and the frame loop make on the display system,
// as one table of plain function pointers. The program's entry point
// installs its backend's table in `windowBackend`; tests put a table of
// their own there to watch the order of the calls. Until then it holds
// `noWindowBackend`, which has no display.
#pragma once
#include "platform/gl_surface.h"

// One event from the window's queue, already translated into the show's
// terms.
struct WindowEvent {
    enum class Kind { Quit, Activity, Resize, KeyDown, KeyUp, Other };
    Kind kind = Kind::Other;
    bool drawing = true;        // Activity: false while minimised
    int width = 0, height = 0;  // Resize: the new client size
    int key = -1;               // KeyDown, KeyUp: virtual-key code, -1 for none
};

// The default of `WindowBackend::requestVsync`: asks for nothing and says
// so (0), leaving the swap to the driver or the platform's own pacing.
int leaveSwapIntervalAlone();

struct WindowBackend {
    // Connects to a display that somebody sees; false when there is none.
    bool (*openDisplay)();
    void (*closeDisplay)();
    bool (*readDesktopSize)(int& width, int& height);
    // Creates the hidden window with the show's pixel format at (x, y) and,
    // for full screen, switches the display mode; clears `fullscreen` when
    // the mode cannot be changed.
    bool (*openWindow)(const char* title, int x, int y, int width, int height, bool& fullscreen);
    // Creates the GL context on the window and makes it current.
    bool (*createContext)();
    void (*setIcon)(const unsigned char* rgba, int width, int height);
    // Shows the window, brings it to the front and keeps the screen saver off.
    void (*showWindow)();
    void (*readDrawableSize)(int& width, int& height);
    // Takes at most one event from the queue; false when it was empty.
    bool (*takeEvent)(WindowEvent& event);
    void (*swapBuffers)();
    // Back to the desktop's mode with the cursor shown.
    void (*restoreDisplayMode)();
    GlSurfaceRelease release;
    // Asks, right after createContext, that each swap wait for the display's
    // refresh: adaptive where the driver offers it (a late frame is shown at
    // once instead of waiting for the next refresh), else every refresh.
    // Returns what was obtained: -1 adaptive, 1 every refresh, 0 nothing
    // (the swap does not wait; frames come as fast as they are drawn). A
    // table that does not name it gets the default, as a platform whose
    // frames are paced by other means (the browser's animation frames) or a
    // window nobody sees (the off-screen one of the benchmarks) wants.
    int (*requestVsync)() = leaveSwapIntervalAlone;
};

extern WindowBackend windowBackend;
extern const WindowBackend noWindowBackend;
