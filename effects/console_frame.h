// The console window of the boot screens (white frame, title bar, stripes,
// label, gadgets) and the blinking red box around the crash message.
#pragma once

// The console's colour: the boot screens' background, the frame's label box,
// stripes and gadgets, and the tint of the cursor block.
constexpr float consoleColour[3] = {0.21875f, 0.1875f, 0.25f};

enum class FrameColour { White, Console, Black, Red };

struct ConsoleRect {
    int x, y, w, h;
    FrameColour colour;
};

constexpr int consoleFrameRectCount = 22;
constexpr int crashBoxRectCount = 4;

// Rectangle i (0 to 21, in drawing order) of the window frame for a screen of
// width x height pixels.
ConsoleRect consoleFrameRect(int i, int width, int height);

// Rectangle i (0 to 3) of the crash box around a text whose lines start at
// consoleLeft.
ConsoleRect crashBoxRect(int i, int consoleLeft);

// The frame and its label.
void drawConsoleFrame();

// The red box around a text whose lines start at consoleLeft, while
// cos(2 * sceneAge) > 0; nothing otherwise.
void drawCrashBox(float sceneAge, int consoleLeft);
