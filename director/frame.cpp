#include "director/frame.h"

#include "director/demo_clock.h"
#include "director/envelopes.h"
#include "director/layers.h"
#include "director/post_chain.h"
#include "director/scenes.h"
#include "director/statistics_overlay.h"
#include "director/warm_up.h"
#include "effects/console_frame.h"
#include "effects/raster_bars.h"
#include "effects/text_layers.h"
#include "gl/gl_api.h"
#include "gl/layer_state.h"
#include "gl/pipeline.h"
#include "gl/screen_helpers.h"

float sceneAge = 0.0f;
float solidPosition[3] = {0.0f, 0.0f, -16.0f};

static void setVector(float* v, float x, float y, float z) {
    v[0] = x;
    v[1] = y;
    v[2] = z;
}

static void computePlacements() {
    const int type = sceneSettings.currentSceneType;
    sceneAge = demoClock.demoTime - sceneSettings.sceneStartTime;
    const bool title = type == static_cast<int>(SceneType::TitleSolid);
    setVector(solidPosition, 0.0f, title ? -3.75f : 0.0f, title ? -22.0f : -16.0f);

    // The credits start at the eye and recede while envelope B falls.
    setVector(sloganOrigin, 0.0f, 0.0f, -16.0f);
    setVector(sloganOffset, 0.0f, 0.0f, 0.0f);
    if (type == static_cast<int>(SceneType::SphereSlogan)) sloganOrigin[2] = -12.0f;
    if (type == static_cast<int>(SceneType::Credits)) {
        sloganOrigin[2] = -20.0f;
        sloganOffset[2] = 20.0f * envelopeB.value;
    }
}

void composeScene() {
    clockStep();
    updateEnvelopes();

    // The post-processing chain of the last frame leaves its own state.
    applyLayerState(betweenLayers);
    glEnable(GL_LINE_SMOOTH);
    glLineWidth(3.0f);
    fieldOfView = baseFieldOfView;
    computePlacements();

    setProjection(Projection::Pixels);

    // Each layer sets the state it draws with and puts the state between
    // layers back when it is done.
    drawDustAndClear();
    drawBackgrounds();
    drawPictures();

    setProjection(Projection::Perspective);
    glBindTexture(GL_TEXTURE_2D, fontTexture);
    const SceneSettings& s = sceneSettings;
    if (s.solidOn) drawSolid();
    if (s.sloganOn) drawSlogan(s.currentText);

    setProjection(Projection::Pixels);
    if (s.starOn) drawStar();
    if (s.rasterBarsOn) drawRasterBars();
    if (s.consoleOn) {
        drawConsoleFrame();
        if (s.consoleTextOn) drawConsoleText(s.currentText, s.consoleLeft);
    }
    if (s.crashOn) {
        drawCrashBox(sceneAge, s.consoleLeft);
        drawCrashText(s.currentText, s.consoleLeft);
    }
    if (showStatistics) drawStatistics();
}

bool renderFrame() {
    // Each frame of the pre-roll but the first pays for one step of the
    // warm-up before it is drawn.
    continueWarmUp();
    composeScene();
    runPostChain();
    return true;
}
