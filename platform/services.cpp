/*
 * The platform services' defaults, which work with no backend installed at all.
 */
#include "platform/services.h"

#include <chrono>

#include "platform/message_box_report.h"

bool messageBoxOnStandardError(const char* text, const char* caption, MessageBoxKind kind) {
    reportUnshownBox(text, caption, kind, "no platform to show it on");
    // A question is answered No (false); every other kind gives true, as MessageBoxFunction
    // promises.
    return kind != MessageBoxKind::Question;
}

static int64_t steadyFrequency() { return std::chrono::steady_clock::period::den; }
static int64_t steadyCount() { return std::chrono::steady_clock::now().time_since_epoch().count(); }

constexpr CounterSource steadyClockCounter{steadyFrequency, steadyCount};

void* noGlLookup(const char*) { return nullptr; }

// constinit gives these their defaults during static initialisation, before any dynamic
// initialiser could call through them.
constinit MessageBoxFunction showMessageBox = messageBoxOnStandardError;
constinit CounterSource counterSource = steadyClockCounter;
constinit GlProcLookup glProcLookup = noGlLookup;
