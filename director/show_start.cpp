#include "director/show_start.h"

#include <cstdio>

#include "director/demo_clock.h"
#include "director/scenes.h"
#include "director/warm_up.h"
#include "effects/solid_mesh.h"
#include "gl/gpu_registry.h"
#include "gl/pipeline.h"
#include "platform/services.h"
#include "timing/frame_timer.h"
#include "timing/startup_moments.h"

// Seen from outside, the faces alternate between mid grey and dark red.
constexpr SolidShape titleSolid = {
    .halfEdge = 1.0f,
    .apexDistance = 1.625f,
    .colour1 = {0.625f, 0.625f, 0.625f},
    .colour2 = {0.625f, 0.0f, 0.0f},
    .alpha = 0.625f,
};

bool startPipeline() {
    StartupMoments& moments = startupMoments;
    moments.pipelineStart = StartupMoments::now();
    setFixedState();
    loadPictureTextures();
    moments.picturesLoaded = StartupMoments::now();
    // The pre-roll counts from here, so the time the render targets, the
    // programs and the warm-up take comes off it.
    frameTimer = new FrameTimer;
    fillSceneSwitchTimes();
    switchScene(sceneTypeTable[demoClock.sceneIndex]);
    buildSolidMesh(titleSolid);
    try {
        gpuRegistry.bindGlEntryPoints();
        createRenderTargets();
        moments.targetsCreated = StartupMoments::now();
        createShaderPrograms();
        moments.programsCreated = StartupMoments::now();
        startWarmUp();
    } catch (const GlBindingFailure& failure) {
        char message[512];
        std::snprintf(message, sizeof message, "A bloody error occurred during GLSL init!\n\n%s", failure.text);
        showMessageBox(message, "GLSL ERROR!", MessageBoxKind::Error);
        return false;
    }
    return true;
}
