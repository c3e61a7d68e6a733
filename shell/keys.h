// Translation of the platform's key codes into Windows virtual-key codes,
// the indices of keyDown (Escape 27, Enter 13, F1 112).
#pragma once

constexpr int keyEscape = 27;
constexpr int keyEnter = 13;
constexpr int keyF1 = 112;

// -1 for keys that have no virtual-key code.
int virtualKeyFromSdl(int sdlKeycode);

// By name ("Escape", "Enter", "F1", "A", "5", "Space", ...); -1 if unknown.
int virtualKeyFromName(const char* name);
