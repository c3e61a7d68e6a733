#include "effects/console_frame.h"

ConsoleRect consoleFrameRect(int, int, int) { return {}; }
ConsoleRect crashBoxRect(int, int) { return {}; }
void drawConsoleFrame() {}
void drawCrashBox(float) {}
