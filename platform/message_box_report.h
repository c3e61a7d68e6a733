// What every platform's message boxes do when a box cannot be shown: say so
// on standard error, in one line, with the box's caption, the platform's
// reason, and for the error and information boxes their text (line breaks
// folded), which would otherwise be lost. The caller then goes on with the
// box's failure value. Inline, so that each backend library has it without
// depending on another.
#pragma once
#include <cstdio>
#include <string>

#include "platform/services.h"

inline void reportUnshownBox(const char* text, const char* caption, MessageBoxKind kind, const std::string& reason) {
    std::string line = "cinderveil: the message box \"";
    line += caption;
    line += "\" could not be shown (" + reason + ")";
    if (kind == MessageBoxKind::Question) {
        line += "; taking the answer No";
    } else {
        line += ": ";
        for (const char* c = text; *c; ++c) {
            if (*c == '\r') continue;
            line += *c == '\n' ? ' ' : *c;
        }
    }
    std::fprintf(stderr, "%s\n", line.c_str());
}
