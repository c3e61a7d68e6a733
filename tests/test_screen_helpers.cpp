// Projections, pixel rectangles and target copies, drawn on a real Mesa
// context into render targets and read back.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "app/window.h"
#include "gl/gpu_registry.h"
#include "gl/pipeline.h"
#include "gl/screen_helpers.h"
#include "gl_test_context.h"

namespace {

// The window size every test opens the context with. Both values are even, so the half-size
// targets below are exactly 32 by 24.
constexpr int W = 64, H = 48;

// Wraps the four viewport integers so that EXPECT_EQ can compare and print them as one value. The
// defaulted operator== compares the array element by element.
struct Viewport {
    GLint v[4];
    bool operator==(const Viewport&) const = default;
};

Viewport viewport() {
    Viewport r;
    glGetIntegerv(GL_VIEWPORT, r.v);
    return r;
}

// The matrix comes back column-major, so element 12 is the x translation and elements 0 and 5 are
// the x and y scales.
std::vector<float> matrix(GLenum which) {
    std::vector<float> m(16);
    glGetFloatv(which, m.data());
    return m;
}

// RGBA of the whole current framebuffer, row 0 at the bottom.
std::vector<unsigned char> readBack(int w, int h) {
    std::vector<unsigned char> pixels(size_t(w) * h * 4);
    // With a pack alignment of 1 each returned row is exactly w * 4 bytes, whatever alignment
    // earlier code left set. The index arithmetic in the tests assumes that stride.
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, w, h, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    return pixels;
}

class ScreenHelpers : public testing::Test {
protected:
    // Runs before each test. The screen size globals go back to W by H because some tests change
    // them, and the vertex and texture-coordinate arrays are enabled for the helpers that draw
    // quads.
    void SetUp() override {
        ASSERT_TRUE(openGlTestContext(W, H)) << glTestContextError();
        screenWidth = W;
        screenHeight = H;
        // Back faces are culled so that a rectangle wound the other way disappears; the rectangle
        // test depends on it.
        glEnable(GL_CULL_FACE);
        glCullFace(GL_BACK);
        glEnableClientState(GL_VERTEX_ARRAY);
        glEnableClientState(GL_TEXTURE_COORD_ARRAY);
        // The target is static and the copy program global, so both outlive a single test and are
        // made on the first SetUp only.
        if (!target) target = gpuRegistry.createRenderTarget(W, H, GL_RGBA8, GL_REPEAT, GL_NEAREST);
        if (!copyProgram.program) {  // the real copy pass, as the pipeline makes it
            copyProgram.program = gpuRegistry.createProgram(ShaderId::PassThrough, ShaderId::Copy);
            // Fills in the texture uniform's location; the copy tests assert it is not -1 before
            // drawing.
            copyProgram.program->lookUp(copyProgram.texture);
        }
        // Drops errors left over from setup, so the final glGetError checks see only what the test
        // itself raised.
        while (glGetError() != GL_NO_ERROR) {}
    }
    // Full-size W by H RGBA8 target with nearest filtering, shared by every test of the suite.
    static inline RenderTarget* target = nullptr;
};

// The viewport and modelview are disturbed first. The pixel projection must restore the
// full-screen viewport and leave the matrix mode on GL_MODELVIEW, yet keep the modelview
// translation of 5.
TEST_F(ScreenHelpers, TwoDProjectionIsPixelsFromTheTopLeftOverTheWholeScreen) {
    screenWidth = 300;
    screenHeight = 200;
    glViewport(1, 2, 3, 4);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glTranslatef(5, 6, 7);
    setProjection(Projection::Pixels);

    EXPECT_EQ(viewport(), (Viewport{{0, 0, 300, 200}}));
    GLint mode = 0;
    glGetIntegerv(GL_MATRIX_MODE, &mode);
    EXPECT_EQ(mode, GL_MODELVIEW);
    EXPECT_EQ(matrix(GL_MODELVIEW_MATRIX)[12], 5.0f) << "the modelview matrix is not reset";

    // Pixel (x, y) to normalised device coordinates.
    const std::vector<float> p = matrix(GL_PROJECTION_MATRIX);
    // Applies the x and y rows of the orthographic matrix to (x, y, 0, 1). The expected corners
    // show y growing downward: (0, 0) maps to (-1, 1), the top left, and (300, 200) to (1, -1).
    auto ndc = [&](float x, float y) { return std::pair{p[0] * x + p[4] * y + p[12], p[1] * x + p[5] * y + p[13]}; };
    EXPECT_EQ(ndc(0, 0), (std::pair{-1.0f, 1.0f}));
    EXPECT_EQ(ndc(300, 200), (std::pair{1.0f, -1.0f}));
}

TEST_F(ScreenHelpers, PerspectiveUsesTheFloatingAspectAndFixedPlanes) {
    screenWidth = 1366;
    screenHeight = 768;
    fieldOfView = 70.0f;
    setProjection(Projection::Perspective);
    EXPECT_EQ(viewport(), (Viewport{{0, 0, 1366, 768}}));
    const std::vector<float> p = matrix(GL_PROJECTION_MATRIX);
    // For a 70 degree field of view p[5] is cot(35 degrees), about 1.428. p[0] is that divided by
    // the aspect 1366 / 768, about 1.779; an integer aspect would make the ratio 1.
    const double focal = 1.0 / std::tan(35.0 * M_PI / 180.0);
    EXPECT_NEAR(p[5], focal, 1e-5);
    EXPECT_NEAR(p[5] / p[0], 1366.0 / 768.0, 1e-5) << "not the integer quotient 1";
    // With p[10] = (f + n) / (n - f) and p[14] = 2fn / (n - f), dividing p[14] by p[10] - 1 leaves
    // n and by p[10] + 1 leaves f. The far plane gets a loose tolerance because single precision
    // keeps little of it.
    const double near = p[14] / (p[10] - 1.0), far = p[14] / (p[10] + 1.0);
    EXPECT_NEAR(near, 0.1, 1e-5);
    EXPECT_NEAR(far, 1000.0, 1.0);
}

TEST_F(ScreenHelpers, RectangleCoversItsPixelsAndIsCulledWhenReversed) {
    setProjection(Projection::Pixels);
    glDisable(GL_TEXTURE_2D);
    glColor3f(1, 1, 1);
    target->bind();
    struct Case {
        int x, y, w, h;
        bool drawn;
    };
    // A zero width encloses no pixel. A negative width or height reverses the winding, so
    // back-face culling drops the quad.
    const Case cases[] = {
        {10, 5, 20, 15, true},
        {30, 5, -20, 15, false},  // negative width: wound clockwise, culled
        {10, 20, 20, -15, false},
        {10, 5, 0, 15, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.x << "," << c.y << " " << c.w << "x" << c.h);
        target->clear(0, 0, 0, 1);
        // The translation must have no effect. drawRect is expected to start from the identity;
        // otherwise every pixel would land 13 by 17 off.
        glTranslatef(13, 17, 0);  // drawRect starts from the identity
        drawRect(c.x, c.y, c.w, c.h);
        const std::vector<unsigned char> pixels = readBack(W, H);
        int wrong = 0;
        for (int row = 0; row < H; ++row) {
            for (int x = 0; x < W; ++x) {
                // readBack returns the bottom row first while the pixel projection counts from the
                // top, so buffer row 0 is y = 47.
                const int y = H - 1 - row;  // pixels count downward from the top
                // The rectangle covers half-open ranges; for the first case that is x 10 to 29 and
                // y 5 to 19.
                const bool inside = c.drawn && x >= c.x && x < c.x + c.w && y >= c.y && y < c.y + c.h;
                wrong += pixels[(size_t(row) * W + x) * 4] != (inside ? 255 : 0);
            }
        }
        EXPECT_EQ(wrong, 0);
    }
    // Without culling the reversed rectangle shows: only its winding hid it.
    glDisable(GL_CULL_FACE);
    target->clear(0, 0, 0, 1);
    drawRect(30, 5, -20, 15);
    const std::vector<unsigned char> pixels = readBack(W, H);
    // Pixel (15, 10) lies inside the reversed rectangle's area. With y counted from the top it is
    // buffer row H - 1 - 10 = 37.
    EXPECT_EQ(pixels[(size_t(H - 1 - 10) * W + 15) * 4], 255);
    glEnable(GL_CULL_FACE);
    target->unbind();
    // Unbinding is expected to leave the screen's W by H viewport in place.
    EXPECT_EQ(viewport(), (Viewport{{0, 0, W, H}}));
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

// A 32 by 24 target is drawn over the 64 by 48 screen. With nearest filtering each texel must fill
// exactly a 2 by 2 block.
TEST_F(ScreenHelpers, TargetCopyStretchesTheHalfSizeTargetWithNearestFiltering) {
    ASSERT_NE(copyProgram.texture.location, -1);
    RenderTarget* half = gpuRegistry.createRenderTarget(W / 2, H / 2, GL_RGBA8, GL_REPEAT, GL_NEAREST);

    // Every texel its own colour; alpha 0, which the copy replaces by 1.
    std::vector<unsigned char> texels;
    for (int y = 0; y < H / 2; ++y)
        for (int x = 0; x < W / 2; ++x) texels.insert(texels.end(), {(unsigned char)(x * 7), (unsigned char)(y * 10), 200, 0});
    glBindTexture(GL_TEXTURE_2D, half->texture());
    glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, W / 2, H / 2, GL_RGBA, GL_UNSIGNED_BYTE, texels.data());

    // Blending is switched on so the test can see selectQuadArrays turn it off. With blending left
    // on, the zero source alpha would change the result.
    glEnable(GL_BLEND);
    selectQuadArrays();
    EXPECT_FALSE(glIsEnabled(GL_BLEND));
    setProjection(Projection::Pixels);
    target->bind();
    target->clear(0, 0, 0, 0);
    glTranslatef(3, 4, 0);
    drawTargetCopy(half, 0);
    const std::vector<float> identity{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    EXPECT_EQ(matrix(GL_MODELVIEW_MATRIX), identity) << "the quad is drawn from the identity";
    const std::vector<unsigned char> pixels = readBack(W, H);
    target->unbind();

    int wrong = 0;
    for (int y = 0; y < H; ++y) {
        for (int x = 0; x < W; ++x) {
            const unsigned char* got = &pixels[(size_t(y) * W + x) * 4];
            // Both the readback and the texture upload start at the bottom row, so no vertical
            // flip is expected: pixel (5, 7) must show texel (2, 3).
            const unsigned char* want = &texels[(size_t(y / 2) * (W / 2) + x / 2) * 4];
            wrong += got[0] != want[0] || got[1] != want[1] || got[2] != want[2] || got[3] != 255;
        }
    }
    EXPECT_EQ(wrong, 0) << "pixel (x, y) must show texel (x / 2, y / 2)";
    GLint program = -1;
    glGetIntegerv(GL_CURRENT_PROGRAM, &program);
    // The copy pass is expected to unbind its program when done.
    EXPECT_EQ(program, 0);
    EXPECT_EQ(viewport(), (Viewport{{0, 0, W, H}}));
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

// Binding a target keeps the screen's viewport, so a full-screen pass into
// the half-size target lands one pixel per pixel on its lower-left quarter.
TEST_F(ScreenHelpers, PassIntoTheHalfSizeTargetReceivesTheLowerLeftQuarter) {
    ASSERT_NE(copyProgram.texture.location, -1);
    RenderTarget* half = gpuRegistry.createRenderTarget(W / 2, H / 2, GL_RGBA8, GL_REPEAT, GL_NEAREST);
    std::vector<unsigned char> texels;
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) texels.insert(texels.end(), {(unsigned char)(x * 3), (unsigned char)(y * 5), 7, 255});
    // The full-size target's texture gets one colour per pixel: x * 3 stays below 192 and y * 5
    // below 240. Alpha is 255, so the copy's forced alpha of 1 matches.
    glBindTexture(GL_TEXTURE_2D, target->texture());
    glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, W, H, GL_RGBA, GL_UNSIGNED_BYTE, texels.data());

    selectQuadArrays();
    setProjection(Projection::Pixels);
    half->bind();
    drawTargetCopy(target, 0);
    // Only the 32 by 24 half target is read back. With the screen's 64 by 48 viewport the rest of
    // the quad falls outside it.
    const std::vector<unsigned char> pixels = readBack(W / 2, H / 2);
    half->unbind();
    int wrong = 0;
    for (int y = 0; y < H / 2; ++y)
        for (int x = 0; x < W / 2; ++x)
            wrong += std::memcmp(&pixels[(size_t(y) * (W / 2) + x) * 4], &texels[(size_t(y) * W + x) * 4], 4) != 0;
    EXPECT_EQ(wrong, 0) << "target pixel (x, y) must show source texel (x, y)";
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

}  // namespace
