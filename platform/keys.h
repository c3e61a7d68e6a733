// Windows virtual-key codes, the indices of keyDown (Escape 27, Enter 13,
// F1 112), and key names translated into them. Each window backend
// translates its own key codes.
#pragma once

constexpr int keyEscape = 27;
constexpr int keyEnter = 13;
constexpr int keyF1 = 112;

// By name ("Escape", "Enter", "F1", "A", "5", "Space", ...); -1 if unknown.
int virtualKeyFromName(const char* name);
