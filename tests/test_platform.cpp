/*
 * Keeps the services the platform backend puts in the seams, Win32 on Windows builds and SDL
 * otherwise, so tests that replace a seam can still call the platform's own or put it back;
 * installation happens during static initialisation, before any test runs.
 */
#include "test_platform.h"

#if defined(_WIN32)
#include "backends/win32/win32_platform.h"
static void installPlatform() { installWin32Platform(); }
#else
#include "backends/sdl/sdl_platform.h"
static void installPlatform() { installSdlPlatform(); }
#endif

static GlProcLookup installedLookup = nullptr;
static MessageBoxFunction installedMessageBox = nullptr;

void installTestPlatform() {
    installPlatform();
    installedLookup = glProcLookup;
    installedMessageBox = showMessageBox;
}

void* platformGlLookup(const char* name) { return installedLookup(name); }

bool platformMessageBox(const char* text, const char* caption, MessageBoxKind kind) {
    return installedMessageBox(text, caption, kind);
}

// Before main: the seams are constant-initialised, so they hold their
// defaults by now.
[[maybe_unused]] static const bool installedAtStart = (installTestPlatform(), true);
