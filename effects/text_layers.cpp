#include "effects/text_layers.h"

#include "effects/texts.h"

float sloganOrigin[3] = {0.0f, 0.0f, -16.0f};
float sloganOffset[3] = {0.0f, 0.0f, 0.0f};

int layoutConsoleText(const char*, int, ConsoleGlyph*, int) { return 0; }
int layoutCrashText(const char*, int, ConsoleGlyph*, int) { return 0; }
int layoutSlogan(const char*, const TextMetrics&, SloganGlyph*, int) { return 0; }
void drawSlogan() {}
void drawConsoleText() {}
void drawCrashText() {}
