// Every test program starts on the platform that its build's programs
// install (SDL2 on Linux, Win32 under Wine), put in the seams before any
// test runs. A test that replaces a seam puts the platform back with
// installTestPlatform().
#pragma once
#include "platform/services.h"

void installTestPlatform();

// The installed platform's own services, for tests that wrap them.
void* platformGlLookup(const char* name);
bool platformMessageBox(const char* text, const char* caption, MessageBoxKind kind);
