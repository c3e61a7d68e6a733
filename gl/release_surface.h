// Taking a GL surface down: the live window and the off-screen context go
// the same way, so the order is written once here and each backend hands in
// its own release calls (platform/gl_surface.h).
#pragma once
#include "platform/gl_surface.h"

// The GPU objects while their context is still current, then the context,
// the window and the frame timer.
void releaseGlSurface(const GlSurfaceRelease& surface, ReleaseFailureReport report);
