// The platform services of the Windows build: message boxes with
// MessageBoxA, the performance counter, and GL entry points from
// wglGetProcAddress with opengl32.dll's own exports as the fallback (the
// GL 1.1 functions, which wglGetProcAddress does not return).
#include <windows.h>

#include <string>

#include "backends/win32/win32_backend.h"
#include "platform/message_box_report.h"
#include "platform/services.h"

bool win32MessageBox(const char* text, const char* caption, MessageBoxKind kind) {
    UINT style = kind == MessageBoxKind::Question ? MB_YESNO | MB_ICONQUESTION
               : kind == MessageBoxKind::Error    ? MB_OK | MB_ICONERROR
                                                  : MB_OK | MB_ICONINFORMATION;
    int pressed = MessageBoxA(nullptr, text, caption, style);
    if (pressed == 0) {
        reportUnshownBox(text, caption, kind, "error " + std::to_string(GetLastError()));
        return kind != MessageBoxKind::Question;
    }
    return kind != MessageBoxKind::Question || pressed == IDYES;
}

static int64_t performanceFrequency() {
    LARGE_INTEGER frequency;
    QueryPerformanceFrequency(&frequency);
    return frequency.QuadPart;
}

static int64_t performanceCount() {
    LARGE_INTEGER count;
    QueryPerformanceCounter(&count);
    return count.QuadPart;
}

const CounterSource win32Counter{performanceFrequency, performanceCount};

void* win32GlLookup(const char* name) {
    PROC found = wglGetProcAddress(name);
    // Some drivers answer small numbers instead of null for unknown names.
    auto value = reinterpret_cast<intptr_t>(found);
    if (value >= -1 && value <= 3) {
        static HMODULE library = LoadLibraryA("opengl32.dll");
        found = library ? GetProcAddress(library, name) : nullptr;
    }
    return reinterpret_cast<void*>(found);
}

