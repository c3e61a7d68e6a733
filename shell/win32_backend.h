// What the Win32 backend files share among themselves. Included only by
// them: the rest of the program sees plain functions.
#pragma once
#include <windows.h>

// Gives the device context the show's pixel format: double-buffered 32-bit
// RGBA with a 16-bit depth buffer, nothing else. False when the system has
// no such format or refuses it.
bool setShowPixelFormat(HDC deviceContext);
