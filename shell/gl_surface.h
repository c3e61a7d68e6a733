// Taking a GL surface down: the live window and the off-screen context go
// the same way, so the order is written once here and each backend hands in
// its own release calls.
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

// The GPU objects while their context is still current, then the context,
// the window and the frame timer.
void releaseGlSurface(const GlSurfaceRelease& surface, ReleaseFailureReport report);
