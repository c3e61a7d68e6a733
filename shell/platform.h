// The few platform services that code outside the shell needs, behind plain
// function pointers so that tests (and an off-screen renderer) can replace
// them. Nothing here includes SDL.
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

// The platform's own implementations, for restoring after a test replaced one.
bool platformMessageBox(const char* text, const char* caption, MessageBoxKind kind);
extern const CounterSource platformCounter;
void* platformGlLookup(const char* name);
