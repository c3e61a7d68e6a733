// The three text layers: the console boot text, the red crash message and
// the slogans placed in 3-D space. Each walks the text it is given in place
// every frame, with the measurements textMetrics holds for it (the text last
// given to measureText); the walks are separate from the drawing so that the
// glyph placements can be checked without GL.
#pragma once

struct TextMetrics;

// Where the slogan block sits this frame; the frame composition sets both.
extern float sloganOrigin[3];
extern float sloganOffset[3];

// One glyph of the font atlas at a place: the centre of its quad and its
// texture rectangle (u0, v0 top left, u1, v1 bottom right; v grows downward
// in the picture).
struct ConsoleGlyph {
    int x, y;  // pixels, origin top left
    float u0, v0, u1, v1;
    bool cursor;  // the block that replaces a console text's last byte
};

struct SloganGlyph {
    float x, y;  // model units, relative to the slogan origin plus offset
    float u0, v0, u1, v1;
};

// Glyph placements of the console text (white set, cursor at the end, lines
// inside the console window) and of the crash text (red set, lines from the
// top of the screen); `length` is the text's measured length and
// `consoleLeft` the pixel column the lines start from. Both stop at `max`
// glyphs and return the count.
int layoutConsoleText(const char* text, int length, int consoleLeft, ConsoleGlyph* out, int max);
int layoutCrashText(const char* text, int length, int consoleLeft, ConsoleGlyph* out, int max);

// Glyph placements of a slogan measured by `metrics`.
int layoutSlogan(const char* text, const TextMetrics& metrics, SloganGlyph* out, int max);

// The layers; each draws nothing for a null text.
// Perspective projection, fontTexture bound.
void drawSlogan(const char* text);
// Pixel projection, fontTexture bound; added to the picture.
void drawConsoleText(const char* text, int consoleLeft);
void drawCrashText(const char* text, int consoleLeft);
