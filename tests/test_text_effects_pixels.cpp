// The console frame, crash box, text layers and overlay drawn on a headless
// Mesa context into the window's framebuffer, read back pixel by pixel. The
// font atlas is replaced by a coded picture whose texel (x, y) has red x and
// green y, so a pixel tells which texel it came from; the label area is
// marked with full blue.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "app/window.h"
#include "audio/music.h"
#include "director/demo_clock.h"
#include "director/envelopes.h"
#include "director/scenes.h"
#include "director/statistics_overlay.h"
#include "effects/console_frame.h"
#include "effects/raster_bars.h"
#include "effects/text_layers.h"
#include "effects/texts.h"
#include "gl/gl_api.h"
#include "gl/pipeline.h"
#include "gl/screen_helpers.h"
#include "gl_test_context.h"

namespace {

constexpr int width = 1024;
constexpr int height = 768;

void noPlay() {}
double noPosition() { return -1.0; }
void noRelease() {}

struct Pixel {
    int r, g, b;
};

GLuint makeCodedAtlas() {
    std::vector<unsigned char> texels(256 * 256 * 4);
    for (int y = 0; y < 256; ++y)
        for (int x = 0; x < 256; ++x) {
            unsigned char* t = &texels[(y * 256 + x) * 4];
            t[0] = static_cast<unsigned char>(x);
            t[1] = static_cast<unsigned char>(y);
            t[2] = (x >= 192 && y < 8) ? 255 : 0;
            t[3] = 255;
        }
    GLuint texture = 0;
    glGenTextures(1, &texture);
    glBindTexture(GL_TEXTURE_2D, texture);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 256, 256, 0, GL_RGBA, GL_UNSIGNED_BYTE, texels.data());
    return texture;
}

// Top-left origin, as the 2-D drawing mode counts.
Pixel pixelAt(int x, int y) {
    unsigned char p[4] = {};
    glReadPixels(x, height - 1 - y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, p);
    return {p[0], p[1], p[2]};
}

Pixel windowPixel(int x, int y) {
    unsigned char p[4] = {};
    glReadPixels(x, y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, p);
    return {p[0], p[1], p[2]};
}

void expectPixel(Pixel got, Pixel want, int tolerance, const char* what) {
    SCOPED_TRACE(what);
    EXPECT_NEAR(got.r, want.r, tolerance);
    EXPECT_NEAR(got.g, want.g, tolerance);
    EXPECT_NEAR(got.b, want.b, tolerance);
}

// The state the frame composition leaves before the layers: the 2-D
// projection, the atlas bound with texturing and blending on, back faces
// culled, the vertex and texture-coordinate arrays enabled.
class TextPixelTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        ASSERT_TRUE(openGlTestContext(width, height)) << glTestContextError();
        screenLayout = computeScreenLayout(width, height);
        atlas = makeCodedAtlas();
    }
    void SetUp() override {
        ASSERT_NE(atlas, 0u);
        musicControl = {noMusicControl.open, noPlay, noPosition, noRelease};
        demoClock = DemoClock{};
        sceneSettings = SceneSettings{};
        ext::glBindFramebufferEXT(GL_FRAMEBUFFER_EXT, 0);
        glDisable(GL_DEPTH_TEST);
        glEnable(GL_CULL_FACE);
        glCullFace(GL_BACK);
        glEnableClientState(GL_VERTEX_ARRAY);
        glEnableClientState(GL_TEXTURE_COORD_ARRAY);
        glClearColor(0.0f, 0.0f, 0.0f, 0.0f);
        glClear(GL_COLOR_BUFFER_BIT);
        glColor3f(1.0f, 1.0f, 1.0f);
        setProjection(Projection::Pixels);
        glEnable(GL_TEXTURE_2D);
        glBindTexture(GL_TEXTURE_2D, atlas);
        glEnable(GL_BLEND);
        glBlendFunc(GL_ONE, GL_ONE);
    }
    void TearDown() override {
        musicControl = streamMusicControl;
        EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    }
    // The frame and the box put texturing and blending back on; the texts
    // after them choose their own blend function.
    static void expectTexturedBlending() {
        EXPECT_TRUE(glIsEnabled(GL_TEXTURE_2D));
        EXPECT_TRUE(glIsEnabled(GL_BLEND));
    }
    static inline GLuint atlas = 0;
};

const Pixel white{255, 255, 255};
const Pixel black{0, 0, 0};
const Pixel console{56, 48, 64};

TEST_F(TextPixelTest, ConsoleFrameAndLabel) {
    drawConsoleFrame();
    expectTexturedBlending();
    expectPixel(pixelAt(400, 50), white, 0, "title bar");
    expectPixel(pixelAt(33, 400), white, 0, "left side");
    expectPixel(pixelAt(500, 733), white, 0, "bottom");
    expectPixel(pixelAt(400, 44), console, 1, "upper stripe");
    expectPixel(pixelAt(925, 65), black, 0, "first gadget's back square");
    expectPixel(pixelAt(960, 50), white, 0, "second gadget's inner square");
    expectPixel(pixelAt(500, 400), black, 0, "inside the window: untouched");
    // The label covers the label box with texels 192 to 255 by 0 to 7,
    // 2 x 4 pixels each, upright.
    expectPixel(pixelAt(36, 36), {192, 0, 255}, 0, "label top left");
    expectPixel(pixelAt(163, 67), {255, 7, 255}, 0, "label bottom right");
    expectPixel(pixelAt(100, 52), {224, 4, 255}, 0, "label middle");
}

TEST_F(TextPixelTest, ConsoleTextGlyphsAndCursor) {
    switchScene(SceneType::BootBanner);
    drawConsoleText(sceneSettings.currentText, sceneSettings.consoleLeft);
    // 'C' centred at (56, 92) on a 16 x 32 quad: texels 24 to 31 by 160 to 167.
    expectPixel(pixelAt(48, 76), {24, 160, 0}, 0, "glyph top left");
    expectPixel(pixelAt(63, 107), {31, 167, 0}, 0, "glyph bottom right");
    // The cursor block on row 3, column 1, in its dimmed colour; white again after it.
    const Pixel cursor = pixelAt(56, 92 + 3 * 32);
    EXPECT_NEAR(cursor.g, std::lround(196 * (0.1875f + 48) / 256), 2);
    GLfloat colour[4];
    glGetFloatv(GL_CURRENT_COLOR, colour);
    EXPECT_FLOAT_EQ(colour[0], 1.0f);
    EXPECT_FLOAT_EQ(colour[2], 1.0f);
}

TEST_F(TextPixelTest, CrashBoxBlinksAndTheTextUsesTheRedSet) {
    switchScene(SceneType::Crash);
    drawCrashBox(0.0f, sceneSettings.consoleLeft);
    expectTexturedBlending();
    expectPixel(pixelAt(130, 100), {255, 0, 0}, 0, "left side");
    expectPixel(pixelAt(500, 41), {255, 0, 0}, 0, "top");
    expectPixel(pixelAt(887, 179), {255, 0, 0}, 0, "bottom right corner");
    expectPixel(pixelAt(888, 180), black, 0, "outside");

    glClear(GL_COLOR_BUFFER_BIT);
    drawCrashBox(static_cast<float>(M_PI) / 2.0f, sceneSettings.consoleLeft);  // cos(pi) < 0: the box is off
    expectTexturedBlending();
    expectPixel(pixelAt(130, 100), black, 0, "box off");

    drawCrashText(sceneSettings.currentText, sceneSettings.consoleLeft);
    // 'S' centred at (176, 84): red-set texels 152 to 159 by 168 to 175.
    expectPixel(pixelAt(168, 68), {152, 168, 0}, 0, "crash glyph top left");
    expectPixel(pixelAt(183, 99), {159, 175, 0}, 0, "crash glyph bottom right");
}

TEST_F(TextPixelTest, SloganGlyphsAreSquaredAndSlopeAtTheBottom) {
    switchScene(SceneType::Credits);
    sloganOrigin[0] = sloganOrigin[1] = 0.0f;
    sloganOrigin[2] = -16.0f;
    sloganOffset[0] = sloganOffset[1] = sloganOffset[2] = 0.0f;
    fieldOfView = baseFieldOfView;
    setProjection(Projection::Perspective);
    drawSlogan(sceneSettings.currentText);

    // Window position of a point of the 'D' (column 2; lines start at -12.8 + 1.6).
    GLdouble projection[16], modelview[16];
    const GLint viewport[4] = {0, 0, width, height};
    glGetDoublev(GL_PROJECTION_MATRIX, projection);
    glLoadIdentity();
    glTranslatef(0.0f, 0.0f, -16.0f);
    glTranslatef(-12.8f + 3.2f, 0.0f, 0.0f);
    glGetDoublev(GL_MODELVIEW_MATRIX, modelview);
    auto at = [&](double x, double y) {
        GLdouble wx, wy, wz;
        gluProject(x, y, 0.0, modelview, projection, viewport, &wx, &wy, &wz);
        return windowPixel(static_cast<int>(wx), static_cast<int>(wy));
    };
    // Near the top edge, a quarter across: texel 38 (of 35.5 to 45.5), row 60;
    // the blend adds the squared texel colour.
    expectPixel(at(-0.5, 0.97), {38 * 38 / 255, 60 * 60 / 255, 0}, 1, "top of the D");
    // The lower edge slopes down to -1.5 at the right.
    EXPECT_GT(at(0.9, -1.35).g, 0);
    EXPECT_EQ(at(-0.9, -1.35).g, 0);
    GLint src = 0, dst = 0;
    glGetIntegerv(GL_BLEND_SRC, &src);
    glGetIntegerv(GL_BLEND_DST, &dst);
    EXPECT_EQ(src, GL_SRC_COLOR);
    EXPECT_EQ(dst, GL_SRC_ALPHA);
}

TEST_F(TextPixelTest, RasterBarsCoverTheScreenOpaquely) {
    randomState = randomSeed;
    screenLayout = computeScreenLayout(width, height);
    drawRasterBars();
    EXPECT_TRUE(glIsEnabled(GL_TEXTURE_2D));
    EXPECT_TRUE(glIsEnabled(GL_BLEND));
    for (int y : {0, 7, 300, 767})
        for (int x : {0, 511, 1023}) {
            const Pixel p = pixelAt(x, y);
            EXPECT_GT(p.r + p.g + p.b, 0) << x << ", " << y;
            EXPECT_LE(std::max({p.r, p.g, p.b}), 143);
        }
}

TEST_F(TextPixelTest, OverlayInGreenFromTheOverlayGrid) {
    const GLuint saved = fontTexture;
    fontTexture = atlas;
    glBindTexture(GL_TEXTURE_2D, 0);  // the overlay binds the atlas itself
    drawStatistics();
    fontTexture = saved;
    // 'S' of SCREEN centred at (34, 40) on a 32 x 32 quad: texel (26, 120)
    // at its top-left pixel, tinted (0.2, 0.6, 0.1).
    expectPixel(pixelAt(18, 24), {5, 72, 0}, 1, "first glyph top left");
    expectPixel(pixelAt(600, 300), black, 0, "away from the text");
}

}  // namespace
