#include "director/frame.h"

#include "director/envelopes.h"
#include "director/scenes.h"
#include "gl/gl_api.h"
#include "shell/demo_clock.h"
#include "shell/window.h"

bool renderFrame() {
    clockStep();
    updateEnvelopes();
    // Until the layers are drawn, the window shows the scene's clear colour.
    glViewport(0, 0, screenWidth, screenHeight);
    const float* c = sceneSettings.clearColour;
    glClearColor(c[0], c[1], c[2], 1.0f);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    return true;
}
