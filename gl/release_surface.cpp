/*
 * Deletes the GPU objects while the context is current, then the context. Without a context, only
 * the window and the frame timer are taken down.
 */
#include "gl/release_surface.h"

#include "gl/gpu_registry.h"
#include "timing/frame_timer.h"

void releaseGlSurface(const GlSurfaceRelease& surface, ReleaseFailureReport report) {
    if (surface.hasContext()) {
        gpuRegistry.releaseGpuObjects();
        if (!surface.unbindContext() && report) report("Release Of DC And RC Failed.");
        surface.deleteContext();
    }
    surface.destroyWindow();
    delete frameTimer;
    frameTimer = nullptr;
}
