// The few platform services that code outside the backends needs, behind
// plain function pointers: the program's entry point installs its backend's
// (backends/sdl, backends/win32, backends/web), tests and the off-screen
// renderer replace them. Until then they hold the defaults of
// platform/services.cpp, which need no platform at all.
#pragma once
#include <cstdint>

enum class MessageBoxKind { Question, Information, Error };

// Shows a modal message box owned by no window. For Question boxes the
// result is true for Yes; for the others it is always true.
using MessageBoxFunction = bool (*)(const char* text, const char* caption, MessageBoxKind kind);
extern MessageBoxFunction showMessageBox;

// The high-resolution counter that the frame timer reads.
struct CounterSource {
    int64_t (*frequency)();
    int64_t (*count)();
};
extern CounterSource counterSource;

// Looks a GL entry point up by name in the current context; null when absent.
using GlProcLookup = void* (*)(const char* name);
extern GlProcLookup glProcLookup;

// The defaults: a box said in one line on standard error (a question
// answered No), the standard library's steady clock, and no GL entry points.
bool messageBoxOnStandardError(const char* text, const char* caption, MessageBoxKind kind);
extern const CounterSource steadyClockCounter;
void* noGlLookup(const char* name);
