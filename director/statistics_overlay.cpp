#include "director/statistics_overlay.h"

#include <cstdio>

#include "director/demo_clock.h"
#include "director/envelopes.h"
#include "director/scenes.h"
#include "gl/gl_api.h"
#include "gl/layer_state.h"
#include "gl/pipeline.h"
#include "gl/screen.h"

bool showStatistics = false;

namespace {

constexpr int textSize = 512;
constexpr int overlaySpacing = 3;  // taken off the cell before doubling
constexpr unsigned char lineBreak = 13;

// Green glyphs added to the picture.
constexpr LayerState overlayState{.blendFunction = additiveBlend};

}  // namespace

void formatStatistics(char* buffer, int size) {
    const DemoClock& c = demoClock;
    // %-5.1f: the minus flag wins over the zero, so numbers pad with spaces
    // on the right; floats go through varargs as doubles.
    std::snprintf(buffer, static_cast<size_t>(size),
                  "SCREEN=%02d:%02d\r"
                  "WIDTH=%-4d\r"
                  "HEIGHT=%-4d\r"
                  "RATIO=%dx%d\r"
                  "FPS=%-5.1f\r"
                  "AVG=%-5.1f\r"
                  "MIN=%-5.1f\r"
                  "MAX=%-5.1f\r"
                  "TIME=%04.1f/%04.1f\r"
                  "MUSIC=%02d-%02d\r"
                  "LOOP=%-4d\r"
                  "BEAT=%-5.1f\r"
                  "SYNC1=%-5.1f\r"
                  "SYNC2=%-5.1f",
                  static_cast<int>(c.sceneIndex), sceneSettings.currentSceneType, screenWidth, screenHeight,
                  ratioX, ratioY, static_cast<double>(c.fps), static_cast<double>(c.fpsAverage),
                  static_cast<double>(c.fpsMin), static_cast<double>(c.fpsMax),
                  static_cast<double>(c.musicTime), static_cast<double>(c.musicLength),
                  static_cast<int>(c.bar), static_cast<int>(c.step), static_cast<int>(c.loopCount),
                  static_cast<double>(envelopeC.value), static_cast<double>(envelopeA.value),
                  static_cast<double>(envelopeB.value));
}

int layoutStatistics(const char* text, OverlayGlyph* out, int max) {
    const int advanceX = (4 * ratioX - overlaySpacing) * 2;
    const int advanceY = (4 * ratioY - overlaySpacing) * 2;
    int penX = 2 * ratioX, penY = 10 * ratioY;
    int column = 0;
    int count = 0;
    for (const char* p = text; *p; ++p) {
        const unsigned c = static_cast<unsigned char>(*p);
        ++column;
        if (c == lineBreak) {
            penX -= column * advanceX;
            penY += advanceY;
            column = 0;
        }
        penX += advanceX;
        if (c > 32 && count < max) {
            const float s0 = static_cast<float>(c % 16) * 9.0f / 256.0f - 1.0f / 512.0f;
            const float t0 = 70.0f / 256.0f + static_cast<float>(c / 16) * 10.0f / 256.0f;
            out[count++] = {penX, penY, s0, t0, s0 + 10.0f / 256.0f, t0 + 10.0f / 256.0f};
        }
    }
    return count;
}

void drawStatistics() {
    static char text[textSize];
    static OverlayGlyph glyphs[textSize];
    formatStatistics(text, textSize);
    const int count = layoutStatistics(text, glyphs, textSize);

    const LayerScope layer(Layer::Statistics, overlayState);
    // The atlas is bound since the 3-D layers; binding it here keeps the
    // overlay right whatever layer came last.
    glBindTexture(GL_TEXTURE_2D, fontTexture);

    // The array stays pointed here after the call, so it outlives it.
    static float texCoords[8];
    glColor3f(0.2f, 0.6f, 0.1f);
    glVertexPointer(2, GL_INT, 0, screenLayout.overlayGlyphQuad);
    glTexCoordPointer(2, GL_FLOAT, 0, texCoords);
    for (int i = 0; i < count; ++i) {
        const OverlayGlyph& g = glyphs[i];
        // Corner order of the glyph quad: bottom right, top right, top left, bottom left.
        const float corners[8] = {g.s1, g.t1, g.s1, g.t0, g.s0, g.t0, g.s0, g.t1};
        for (int k = 0; k < 8; ++k) texCoords[k] = corners[k];
        glLoadIdentity();
        glTranslatef(static_cast<float>(g.x), static_cast<float>(g.y), 0.0f);
        glDrawArrays(GL_QUADS, 0, 4);
    }
}
