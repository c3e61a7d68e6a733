// What a backend hands in to have one of its GL surfaces taken down: the
// live window and the off-screen context go the same way, in the order of
// gl/release_surface.h.
#pragma once

// What a backend releases of one surface: its context and its window (seen
// or not).
struct GlSurfaceRelease {
    bool (*hasContext)();
    bool (*unbindContext)();  // false when the context could not be released from the thread
    void (*deleteContext)();
    void (*destroyWindow)();  // nothing when there is no window
};

// Called with the text of a release that failed; null when failures go
// unreported (the off-screen context has nobody to tell).
using ReleaseFailureReport = void (*)(const char* text);
