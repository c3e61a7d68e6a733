// One frame of every scene type at 1024 x 768 on Mesa: what the scene
// target holds before the post-processing chain, what reaches the window,
// and that no frame raises a GL error.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdlib>
#include <set>
#include <string>

#include "director/envelopes.h"
#include "director/frame.h"
#include "director/layers.h"
#include "director/post_chain.h"
#include "director/statistics_overlay.h"
#include "effects/text_layers.h"
#include "frame_test_setup.h"
#include "gl/screen_helpers.h"
#include "gl/texture_loader.h"

namespace {

using namespace frametest;

struct Frame {
    Pixels scene;   // sceneTarget before the chain
    Pixels window;  // the final picture
    GLenum error;
};

bool near(const uint8_t* p, int r, int g, int b, int tolerance = 1) {
    return std::abs(p[0] - r) <= tolerance && std::abs(p[1] - g) <= tolerance && std::abs(p[2] - b) <= tolerance;
}

std::string rgba(const uint8_t* p) {
    return std::to_string(p[0]) + "," + std::to_string(p[1]) + "," + std::to_string(p[2]) + "," +
           std::to_string(p[3]);
}

// Mean of r + g + b over a rectangle.
double brightness(const Pixels& p, int x0, int y0, int w, int h) {
    double sum = 0;
    for (int y = y0; y < y0 + h; ++y)
        for (int x = x0; x < x0 + w; ++x) sum += p.at(x, y)[0] + p.at(x, y)[1] + p.at(x, y)[2];
    return sum / (w * h);
}

// Pixels left with alpha below 1 at least `inset` pixels from the edges.
int translucentInside(const Pixels& p, int inset) {
    int count = 0;
    for (int y = inset; y < height - inset; ++y)
        for (int x = inset; x < width - inset; ++x) count += p.at(x, y)[3] != 255;
    return count;
}

class SceneFrames : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        const char* error = "";
        ready = startFrameTestPipeline(&error);
        if (!ready) reason = error;
    }
    void SetUp() override {
        if (!ready) GTEST_SKIP() << "no GL context: " << reason;
    }

    // The first frame of `type`, a moment after its switch.
    Frame firstFrame(int type) { return frameAt(type, 0.02); }

    // A frame `age` seconds into a scene of `type`.
    Frame frameAt(int type, double age) {
        clock += 10.0;
        switchSceneAt(type, clock, age);
        forgetHistory();
        Frame f;
        composeScene();
        f.scene = readBound();
        runPostChain();
        f.window = readBound();
        f.error = glGetError();
        return f;
    }

    // The chain carries the last frame's picture into the next (trails, and
    // a flash that lingers); each frame here starts from a black history.
    static void forgetHistory() {
        for (const RenderTarget* t : {feedbackTarget, glowTarget}) {
            t->bind();
            t->clear(0.0f, 0.0f, 0.0f, 0.0f);
            t->unbind();
        }
    }

    // The solid's and the slogan's places in the frame just drawn.
    static void expectPlacements(int type) {
        const float solidY = type == 4 ? -3.75f : 0.0f, solidZ = type == 4 ? -22.0f : -16.0f;
        const float sloganZ = type == 5 ? -12.0f : type == 10 ? -20.0f : -16.0f;
        const float depth = type == 10 ? 20.0f * envelopeB.value : 0.0f;
        if (type == 10) {
            EXPECT_GT(depth, 19.0f) << "the credits start at the eye";
        }
        const float solid[3] = {0.0f, solidY, solidZ};
        const float origin[3] = {0.0f, 0.0f, sloganZ};
        const float offset[3] = {0.0f, 0.0f, depth};
        for (int i = 0; i < 3; ++i) {
            EXPECT_EQ(solidPosition[i], solid[i]) << i;
            EXPECT_EQ(sloganOrigin[i], origin[i]) << i;
            EXPECT_EQ(sloganOffset[i], offset[i]) << i;
        }
    }

    // The scene target again at the same moment, without one layer.
    Pixels sceneWithout(bool SceneSettings::*layer) {
        sceneSettings.*layer = false;
        composeScene();
        Pixels p = readBound();
        sceneTarget->unbind();
        return p;
    }

    static inline bool ready = false;
    static inline std::string reason;
    static inline double clock = 100.0;  // never runs backwards across tests
};

TEST_F(SceneFrames, ConsoleScenesShowTheWindowInTheConsoleColour) {
    for (int type : {0, 1}) {
        SCOPED_TRACE("scene type " + std::to_string(type));
        Frame f = firstFrame(type);
        EXPECT_EQ(f.error, static_cast<GLenum>(GL_NO_ERROR));
        // Outside the window, inside it below the text, and its white side border.
        for (auto [x, y] : {std::pair{16, 400}, std::pair{1010, 20}, std::pair{500, 700}}) {
            const uint8_t* p = f.scene.at(x, y);
            EXPECT_TRUE(near(p, 56, 48, 64)) << x << "," << y << ": " << rgba(p);
        }
        EXPECT_TRUE(near(f.scene.at(34, 400), 255, 255, 255)) << rgba(f.scene.at(34, 400));
        // The monitor shows the console screen lit, inside a darker surround
        // (the picture area ends about 60 pixels in from the left).
        const uint8_t* middle = f.window.at(512, 600);
        EXPECT_GT(middle[0] + middle[1] + middle[2], 150) << rgba(middle);
        EXPECT_GE(middle[2], middle[0]) << "the console's blue-grey: " << rgba(middle);
        EXPECT_LT(2 * brightness(f.window, 0, 0, 100, height), brightness(f.window, 412, 500, 200, 200));
    }
}

TEST_F(SceneFrames, LoaderSceneDrawsRasterBarRows) {
    Frame f = firstFrame(static_cast<int>(SceneType::BootRasterBars));
    EXPECT_EQ(f.error, static_cast<GLenum>(GL_NO_ERROR));
    // Left of the console window every 8-pixel row is one flat colour.
    std::set<int> colours;
    for (int row = 0; row < height / 8; ++row) {
        const uint8_t* first = f.scene.at(4, row * 8);
        colours.insert(first[0] << 16 | first[1] << 8 | first[2]);
        for (int y = row * 8; y < row * 8 + 8; ++y) {
            const uint8_t* p = f.scene.at(4, y);
            ASSERT_TRUE(near(p, first[0], first[1], first[2], 0)) << "row " << row << " y " << y;
            for (int c = 0; c < 3; ++c) EXPECT_LE(p[c], 143) << "row " << row;
        }
    }
    EXPECT_GE(colours.size(), 8u);
}

TEST_F(SceneFrames, BackgroundsCoverTheSceneInDoublePixels) {
    for (int type : {3, 5, 6, 7, 13}) {
        SCOPED_TRACE("scene type " + std::to_string(type));
        Frame f = firstFrame(type);
        EXPECT_EQ(f.error, static_cast<GLenum>(GL_NO_ERROR));
        // The copy writes alpha 1 over the cleared alpha 0 everywhere.
        EXPECT_EQ(translucentInside(f.scene, 0), 0);
        // Each half-size pixel covers 2 x 2 (away from the slogan and star).
        int blocksDiffering = 0;
        std::set<int> colours;
        for (int y = 0; y < 128; y += 2) {
            for (int x = 0; x < 256; x += 2) {
                const uint8_t* p = f.scene.at(x, y);
                colours.insert(p[0] << 16 | p[1] << 8 | p[2]);
                if (!near(f.scene.at(x + 1, y), p[0], p[1], p[2], 0) ||
                    !near(f.scene.at(x, y + 1), p[0], p[1], p[2], 0) ||
                    !near(f.scene.at(x + 1, y + 1), p[0], p[1], p[2], 0)) {
                    ++blocksDiffering;
                }
            }
        }
        EXPECT_EQ(blocksDiffering, 0);
        EXPECT_GT(colours.size(), 1u) << "the background drew one flat colour";
    }
}

TEST_F(SceneFrames, TitlePictureCoversTheWholeScene) {
    Frame f = firstFrame(static_cast<int>(SceneType::TitleSolid));
    EXPECT_EQ(f.error, static_cast<GLenum>(GL_NO_ERROR));
    // The picture's clamped border blends into the outermost pixels only.
    EXPECT_EQ(translucentInside(f.scene, 1), 0) << "clear colour left uncovered";
    EXPECT_GT(f.scene.at(0, 0)[3], 0);
    // Upright: the picture's top corners are the scene's top corners.
    int w = 0, h = 0;
    unsigned char* title = decodePicture(373, w, h);
    ASSERT_NE(title, nullptr);
    auto pictureMean = [&](int x0, int y0, int c) {
        double sum = 0;
        for (int y = y0; y < y0 + 30; ++y)
            for (int x = x0; x < x0 + 40; ++x) sum += title[(y * w + x) * 4 + c];
        return sum / 1200;
    };
    auto sceneMean = [&](int x0, int y0, int c) {
        double sum = 0;
        for (int y = y0; y < y0 + 48; ++y)
            for (int x = x0; x < x0 + 64; ++x) sum += f.scene.at(x, y)[c];
        return sum / (48 * 64);
    };
    for (int c = 0; c < 3; ++c) {
        EXPECT_NEAR(sceneMean(0, 0, c), pictureMean(0, 0, c), 6) << "top left, channel " << c;
        EXPECT_NEAR(sceneMean(width - 64, 0, c), pictureMean(w - 40, 0, c), 6) << "top right, channel " << c;
    }
    freePicture(title);
}

TEST_F(SceneFrames, LogoAndEmblemAreCentredSquares) {
    // The emblem is looked at once the credits have receded from the eye.
    for (auto [type, age] : {std::pair{8, 0.02}, std::pair{10, 1.5}}) {
        SCOPED_TRACE("scene type " + std::to_string(type));
        Frame f = frameAt(type, age);
        EXPECT_EQ(f.error, static_cast<GLenum>(GL_NO_ERROR));
        // The square spans x 157 to 867 and y 29 to 739 at 1024 x 768; its
        // outermost pixels blend with the clamped border.
        for (auto [x, y] : {std::pair{158, 30}, std::pair{865, 30}, std::pair{158, 737}, std::pair{865, 737}}) {
            EXPECT_EQ(f.scene.at(x, y)[3], 255) << x << "," << y;
        }
        EXPECT_GT(f.scene.at(157, 29)[3], 0);
        for (auto [x, y] : {std::pair{156, 30}, std::pair{867, 30}, std::pair{158, 28}, std::pair{865, 739}}) {
            EXPECT_EQ(f.scene.at(x, y)[3], 0) << x << "," << y;
            EXPECT_TRUE(near(f.scene.at(x, y), 0, 0, 0, 0)) << x << "," << y << ": " << rgba(f.scene.at(x, y));
        }
    }
}

TEST_F(SceneFrames, StarAddsOrangeInTheBottomRightCorner) {
    for (int type = 4; type <= 10; ++type) {
        SCOPED_TRACE("scene type " + std::to_string(type));
        Frame f = firstFrame(type);
        EXPECT_EQ(f.error, static_cast<GLenum>(GL_NO_ERROR));
        expectPlacements(type);
        Pixels without = sceneWithout(&SceneSettings::starOn);
        int added = 0, plainFill = 0, elsewhere = 0;
        for (int y = 0; y < height; ++y) {
            for (int x = 0; x < width; ++x) {
                const uint8_t* a = f.scene.at(x, y);
                const uint8_t* b = without.at(x, y);
                if (near(a, b[0], b[1], b[2], 0)) continue;
                // Centre (974, 718), circumradius 32; it only adds red and green.
                const bool inCorner = std::abs(x - 974) <= 36 && std::abs(y - 718) <= 36;
                const int dr = a[0] - b[0], dg = a[1] - b[1], db = a[2] - b[2];
                if (inCorner && db == 0 && dr >= 0 && dg >= 0) ++added;
                else ++elsewhere;
                if (dr == 153 && dg == 102) ++plainFill;  // (0.6, 0.4, 0) where nothing clamps
            }
        }
        EXPECT_GT(added, 500);
        EXPECT_EQ(elsewhere, 0);
        if (type == 8 || type == 9) {
            EXPECT_GT(plainFill, 200) << "on black the fill is plain orange";
        }
    }
}

TEST_F(SceneFrames, SolidTurnsBelowTheMiddleOfTheTitle) {
    Frame f = firstFrame(static_cast<int>(SceneType::TitleSolid));
    Pixels without = sceneWithout(&SceneSettings::solidOn);
    // Centre (0, -3.75, -22) lands at (512, 477); no point of the solid is
    // more than about 6.9 units (175 pixels at that depth) from it.
    int changed = 0, outside = 0;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const uint8_t* a = f.scene.at(x, y);
            const uint8_t* b = without.at(x, y);
            if (near(a, b[0], b[1], b[2], 0)) continue;
            ++changed;
            outside += std::abs(x - 512) > 180 || std::abs(y - 477) > 180;
        }
    }
    EXPECT_GT(changed, 20000);
    EXPECT_EQ(outside, 0);
    const uint8_t* centre = f.scene.at(512, 477);
    const uint8_t* behind = without.at(512, 477);
    EXPECT_FALSE(near(centre, behind[0], behind[1], behind[2], 2)) << rgba(centre) << " over " << rgba(behind);
}

// Column-major product, as GL keeps its matrices.
using Matrix = std::array<double, 16>;
Matrix multiply(const Matrix& a, const Matrix& b) {
    Matrix m{};
    for (int c = 0; c < 4; ++c)
        for (int r = 0; r < 4; ++r)
            for (int k = 0; k < 4; ++k) m[c * 4 + r] += a[k * 4 + r] * b[c * 4 + k];
    return m;
}
Matrix translation(double x, double y, double z) { return {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, x, y, z, 1}; }
Matrix scaling(double s) { return {s, 0, 0, 0, 0, s, 0, 0, 0, 0, s, 0, 0, 0, 0, 1}; }
// Right-handed turn by `degrees` about the unit axis (x, y, z).
Matrix rotation(double degrees, double x, double y, double z) {
    const double a = degrees * M_PI / 180.0, c = std::cos(a), s = std::sin(a), t = 1 - c;
    return {t * x * x + c,     t * x * y + s * z, t * x * z - s * y, 0,  // column 0
            t * x * y - s * z, t * y * y + c,     t * y * z + s * x, 0,  // column 1
            t * x * z + s * y, t * y * z - s * x, t * z * z + c,     0,  // column 2
            0,                 0,                 0,                 1};
}

void expectModelview(const Matrix& want) {
    float got[16];
    glGetFloatv(GL_MODELVIEW_MATRIX, got);
    for (int i = 0; i < 16; ++i) EXPECT_NEAR(got[i], want[i], 1e-4 * std::max(1.0, std::fabs(want[i]))) << i;
}

TEST_F(SceneFrames, SolidAndStarAreTranslatedThenScaledThenTurned) {
    firstFrame(static_cast<int>(SceneType::TitleSolid));
    // The solid: at its place, four times larger, turned 16 degrees per unit
    // of scene age about an axis that swings round the vertical.
    for (float age : {4.0f, 7.25f}) {
        SCOPED_TRACE(age);
        sceneAge = age;
        setProjection(Projection::Perspective);
        drawSolid();
        expectModelview(multiply(multiply(translation(0, -3.75, -22), scaling(4)),
                                 rotation(16.0 * age, std::cos(0.5 * age), 0, std::sin(0.5 * age))));
    }
    // The star: in the bottom-right corner, turned by 360 degrees of envelope B.
    envelopeB.value = 0.125f;
    setProjection(Projection::Pixels);
    drawStar();
    expectModelview(multiply(translation(974, 718, 0), rotation(45.0, 0, 0, 1)));
}

TEST_F(SceneFrames, CrashSceneOpensWithTheRedBox) {
    Frame f = firstFrame(static_cast<int>(SceneType::Crash));
    EXPECT_EQ(f.error, static_cast<GLenum>(GL_NO_ERROR));
    // The top edge of the box: x from 128 over 760 pixels, y 40 to 48.
    for (int x : {130, 500, 885}) EXPECT_TRUE(near(f.scene.at(x, 44), 255, 0, 0)) << x << ": " << rgba(f.scene.at(x, 44));
    EXPECT_TRUE(near(f.scene.at(10, 10), 0, 0, 0, 0));
    // Through the monitor the box still shows red near the top of the screen.
    int red = 0;
    for (int y = 0; y < 200; ++y)
        for (int x = 0; x < width; ++x) {
            const uint8_t* p = f.window.at(x, y);
            red += p[0] > p[1] + 40 && p[0] > p[2] + 40;
        }
    EXPECT_GT(red, 2000);
}

TEST_F(SceneFrames, EveryLayerLeavesTheSharedStateAsItFoundIt) {
    // What the layers rely on between them: texturing and blending on, no
    // colour array, no fog, filled polygons, no depth test, and the two
    // client arrays enabled for the whole run.
    for (int type = 0; type <= 13; ++type) {
        SCOPED_TRACE("scene type " + std::to_string(type));
        showStatistics = type % 2 == 0;
        clock += 10.0;
        switchSceneAt(type, clock, 0.02);
        composeScene();
        showStatistics = false;
        EXPECT_TRUE(glIsEnabled(GL_TEXTURE_2D));
        EXPECT_TRUE(glIsEnabled(GL_BLEND));
        EXPECT_FALSE(glIsEnabled(GL_COLOR_ARRAY));
        EXPECT_FALSE(glIsEnabled(GL_FOG));
        EXPECT_FALSE(glIsEnabled(GL_DEPTH_TEST));
        EXPECT_TRUE(glIsEnabled(GL_CULL_FACE));
        EXPECT_TRUE(glIsEnabled(GL_VERTEX_ARRAY));
        EXPECT_TRUE(glIsEnabled(GL_TEXTURE_COORD_ARRAY));
        GLint polygonMode[2] = {};
        glGetIntegerv(GL_POLYGON_MODE, polygonMode);
        EXPECT_EQ(polygonMode[0], GL_FILL);
        runPostChain();
        EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    }
}

TEST_F(SceneFrames, NoSceneRaisesAGlError) {
    for (int type : {9, 12}) {
        SCOPED_TRACE("scene type " + std::to_string(type));
        EXPECT_EQ(firstFrame(type).error, static_cast<GLenum>(GL_NO_ERROR));
    }
    showStatistics = true;
    Frame f = firstFrame(0);
    showStatistics = false;
    EXPECT_EQ(f.error, static_cast<GLenum>(GL_NO_ERROR)) << "with the statistics overlay";
}

}  // namespace
