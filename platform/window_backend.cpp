/*
 * The table with no display behind it: every call that returns bool answers false, and the rest do
 * nothing.
 */
#include "platform/window_backend.h"

namespace {

bool none() { return false; }
void nothing() {}
bool noDesktop(int&, int&) { return false; }
bool noWindow(const char*, int, int, int, int, bool&) { return false; }
void noIcon(const unsigned char*, int, int) {}
void noSize(int&, int&) {}
bool noEvent(WindowEvent&) { return false; }

}  // namespace

int leaveSwapIntervalAlone() { return 0; }

// Positional, so the entries must stay in WindowBackend's member order; the release reports that
// there is no context.
constexpr WindowBackend noWindowBackend{
    none, nothing, noDesktop, noWindow, none, noIcon, nothing, noSize, noEvent, nothing, nothing,
    GlSurfaceRelease{none, none, nothing, nothing}, leaveSwapIntervalAlone,
};

constinit WindowBackend windowBackend = noWindowBackend;
