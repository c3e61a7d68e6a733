#include "effects/text_layers.h"

#include <limits>

#include "effects/console_frame.h"
#include "effects/texts.h"
#include "gl/gl_api.h"
#include "gl/layer_state.h"
#include "gl/screen.h"

float sloganOrigin[3] = {0.0f, 0.0f, -16.0f};
float sloganOffset[3] = {0.0f, 0.0f, 0.0f};

namespace {

constexpr unsigned char lineBreak = 13;
constexpr unsigned char cursorBlock = 128;

constexpr float sloganLetterAdvance = 1.6f;
constexpr float sloganLineAdvance = 2.0f;
// The first corner sits lower than the others, so each letter's lower edge
// slopes down toward its right side.
const float sloganGlyphQuad[8] = {1.0f, -1.5f, 1.0f, 1.0f, -1.0f, 1.0f, -1.0f, -1.0f};

// Every text of the show fits; longer texts are cut, never overrun.
constexpr int maxGlyphs = 512;

// The slogan adds the squared texel colour: the atlas is opaque, so the
// source alpha is 1. The console and crash texts add the texels as they are.
constexpr LayerState sloganState{.blendFunction = squaredColourBlend};
constexpr LayerState consoleTextState{.blendFunction = additiveBlend};

// The texture-coordinate array stays pointed here after a layer returns, so
// it must outlive the call.
float glyphTexCoords[8];

// Atlas rectangles; k and j are the glyph's column and row in its set.
ConsoleGlyph consoleCell(int x, int y, unsigned c, float uBase) {
    const float k = static_cast<float>(c % 16), j = static_cast<float>(c / 16);
    const float u0 = uBase + k * 0.03125f;
    const float v0 = 0.5f + j * 0.03125f;
    return {x, y, u0, v0, u0 + 0.03125f, v0 + 0.03125f, false};
}

SloganGlyph sloganCell(float x, float y, unsigned c) {
    const float k = static_cast<float>(c % 16), j = static_cast<float>(c / 16);
    const float u0 = k * 0.03515625f - 0.001953125f;
    const float v0 = 0.078125f + j * 0.0390625f;
    return {x, y, u0, v0, u0 + 0.0390625f, v0 + 0.0390625f};
}

// Texture coordinates of a glyph rectangle in the corner order of the glyph
// quads: bottom right, top right, top left, bottom left (picture orientation).
void setCorners(float* t, float u0, float v0, float u1, float v1) {
    t[0] = u1; t[1] = v1;
    t[2] = u1; t[3] = v0;
    t[4] = u0; t[5] = v0;
    t[6] = u0; t[7] = v1;
}

// What sets the console text and the crash text apart; the walk and the
// drawing are the same for both.
struct ConsoleTextStyle {
    Layer layer;
    float atlasLeft;   // u of the glyph set's left edge: the white set at 0, the red one at 0.5
    bool cursorAtEnd;  // the last byte, a placeholder, is drawn as the cursor block
    bool inWindow;     // lines start inside the console window and stop at its bottom edge
};
constexpr ConsoleTextStyle consoleTextStyle{Layer::ConsoleText, 0.0f, true, true};
constexpr ConsoleTextStyle crashTextStyle{Layer::CrashText, 0.5f, false, false};

// Where line `row` starts is (left, top + row * pitch); lines starting below
// lowestTop are dropped with the rest of the text.
struct LineGrid {
    int left, top, pitch, lowestTop;
};

LineGrid lineGrid(const ConsoleTextStyle& style, int consoleLeft) {
    // The crash message is never cut, however short the window.
    if (!style.inWindow) return {consoleLeft, 0, 7 * ratioY, std::numeric_limits<int>::max()};
    const ScreenLayout& l = screenLayout;
    // A line is kept while the gap below it ends above the window's bottom border.
    return {l.consoleBorder + 2 * ratioX + consoleLeft, l.consoleBorder + 15 * ratioY,
            l.consoleLineGap + 4 * ratioY, screenHeight - l.consoleBorder - l.consoleLineGap};
}

int layoutStyledText(const char* text, int length, int consoleLeft, const ConsoleTextStyle& style,
                     ConsoleGlyph* out, int max) {
    const LineGrid lines = lineGrid(style, consoleLeft);
    // Every text opens with a line break, which sets the real line origin.
    int lineX = consoleLeft, lineY = 0;
    int col = 0, row = -1;
    int count = 0;
    for (int p = 1; p <= length; ++p) {
        ++col;
        unsigned c = static_cast<unsigned char>(text[p - 1]);
        const bool cursor = style.cursorAtEnd && p == length;
        if (cursor) c = cursorBlock;
        if (c > 32 && count < max) {
            ConsoleGlyph g = consoleCell(col * screenLayout.consoleAdvance + lineX, lineY, c, style.atlasLeft);
            g.cursor = cursor;
            out[count++] = g;
        }
        if (c == lineBreak) {
            col = 0;
            ++row;
            lineX = lines.left;
            lineY = lines.top + row * lines.pitch;
            if (lineY > lines.lowestTop) break;
        }
    }
    return count;
}

void drawConsoleGlyphs(const ConsoleGlyph* glyphs, int count) {
    glVertexPointer(2, GL_INT, 0, screenLayout.consoleGlyphQuad);
    glTexCoordPointer(2, GL_FLOAT, 0, glyphTexCoords);
    for (int i = 0; i < count; ++i) {
        const ConsoleGlyph& g = glyphs[i];
        if (g.cursor) {
            glColor3f((consoleColour[0] + 64.0f) / 256.0f, (consoleColour[1] + 48.0f) / 256.0f,
                      (consoleColour[2] + 48.0f) / 256.0f);
        }
        setCorners(glyphTexCoords, g.u0, g.v0, g.u1, g.v1);
        glLoadIdentity();
        glTranslatef(static_cast<float>(g.x), static_cast<float>(g.y), 0.0f);
        glDrawArrays(GL_QUADS, 0, 4);
        if (g.cursor) glColor3f(1.0f, 1.0f, 1.0f);
    }
}

void drawStyledText(const char* text, int consoleLeft, const ConsoleTextStyle& style) {
    static ConsoleGlyph glyphs[maxGlyphs];
    if (!text) return;
    const LayerScope layer(style.layer, consoleTextState);
    glColor3f(1.0f, 1.0f, 1.0f);
    drawConsoleGlyphs(glyphs, layoutStyledText(text, textMetrics.length, consoleLeft, style, glyphs, maxGlyphs));
}

}  // namespace

int layoutConsoleText(const char* text, int length, int consoleLeft, ConsoleGlyph* out, int max) {
    return layoutStyledText(text, length, consoleLeft, consoleTextStyle, out, max);
}

int layoutCrashText(const char* text, int length, int consoleLeft, ConsoleGlyph* out, int max) {
    return layoutStyledText(text, length, consoleLeft, crashTextStyle, out, max);
}

int layoutSlogan(const char* text, const TextMetrics& metrics, SloganGlyph* out, int max) {
    float lineX = 0.0f, lineY = 0.0f;
    int col = 0, row = -1;
    int count = 0;
    for (int p = 0; p <= metrics.length; ++p) {
        ++col;
        // The walk opens with a break of its own and never draws the placeholder.
        unsigned c = p == 0 ? lineBreak : static_cast<unsigned char>(text[p - 1]);
        if (p == metrics.length) c = 32;
        if (c <= lineBreak) {
            col = 0;
            lineX = static_cast<float>(metrics.longestLine + 1) * 0.5f * sloganLetterAdvance;
            lineY = (static_cast<float>(metrics.lineBreaks - 1) * 0.5f - static_cast<float>(row)) *
                    sloganLineAdvance;
            ++row;
        } else if (c != 32 && count < max) {
            out[count++] = sloganCell(-lineX + static_cast<float>(col) * sloganLetterAdvance, lineY, c);
        }
    }
    return count;
}

void drawSlogan(const char* text) {
    static SloganGlyph glyphs[maxGlyphs];
    if (!text) return;
    const int count = layoutSlogan(text, textMetrics, glyphs, maxGlyphs);
    const LayerScope layer(Layer::Slogan, sloganState);
    glColor3f(1.0f, 1.0f, 1.0f);
    glVertexPointer(2, GL_FLOAT, 0, sloganGlyphQuad);
    glTexCoordPointer(2, GL_FLOAT, 0, glyphTexCoords);
    for (int i = 0; i < count; ++i) {
        const SloganGlyph& g = glyphs[i];
        setCorners(glyphTexCoords, g.u0, g.v0, g.u1, g.v1);
        glLoadIdentity();
        glTranslatef(sloganOrigin[0], sloganOrigin[1], sloganOrigin[2]);
        glTranslatef(sloganOffset[0] + g.x, sloganOffset[1] + g.y, sloganOffset[2]);
        glScalef(1.0f, 1.0f, 1.0f);
        glDrawArrays(GL_QUADS, 0, 4);
    }
}

void drawConsoleText(const char* text, int consoleLeft) {
    drawStyledText(text, consoleLeft, consoleTextStyle);
}

void drawCrashText(const char* text, int consoleLeft) {
    drawStyledText(text, consoleLeft, crashTextStyle);
}
