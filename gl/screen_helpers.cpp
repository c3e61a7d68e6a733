/*
 * Sets the viewport and projection, draws the full-screen quad from static arrays, copies a render
 * target to the current framebuffer, and draws pixel rectangles in immediate mode.
 */
#include "gl/screen_helpers.h"

#include "gl/gl_api.h"
#include "gl/gpu_registry.h"
#include "gl/pipeline.h"
#include "gl/screen.h"

float fieldOfView = baseFieldOfView;

// Clip-space corners: top left, bottom left, bottom right, top right.
static const float quadVertices[16] = {
    -1, 1, 0, 1, -1, -1, 0, 1, 1, -1, 0, 1, 1, 1, 0, 1,
};
// (0, 0) is the lower left, as GL stores a render target: copies come out upright.
static const float quadTexCoords[8] = {0, 1, 0, 0, 1, 0, 1, 1};

void setProjection(Projection projection) {
    glViewport(0, 0, screenWidth, screenHeight);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    if (projection == Projection::Pixels) {
        // Passing screenHeight as the bottom and 0 as the top flips y, so the origin is the top
        // left.
        gluOrtho2D(0.0, screenWidth, screenHeight, 0.0);
    } else {
        gluPerspective(fieldOfView, static_cast<double>(screenWidth) / static_cast<double>(screenHeight),
                       0.1, 1000.0);
    }
    glMatrixMode(GL_MODELVIEW);
}

void selectQuadArrays() {
    glDisable(GL_BLEND);
    // Four components per vertex, with w = 1. The arrays only take effect because setFixedState
    // keeps the client arrays enabled.
    glVertexPointer(4, GL_FLOAT, 0, quadVertices);
    glTexCoordPointer(2, GL_FLOAT, 0, quadTexCoords);
}

void drawQuad() {
    glLoadIdentity();
    glDrawArrays(GL_QUADS, 0, 4);
}

// The texture stays bound on unit, and that unit stays selected. The quad arrays must already be
// current, as selectQuadArrays sets them.
void drawTargetCopy(const RenderTarget* target, int unit) {
    copyProgram.program->use();
    copyProgram.program->bindTexture(copyProgram.texture.location, target->texture(), unit);
    drawQuad();
    copyProgram.program->unuse();
}

void drawRect(int x, int y, int w, int h) {
    glLoadIdentity();
    glBegin(GL_QUADS);
    // Top right, top left, bottom left, bottom right: with y growing downward, this winds
    // counter-clockwise on screen.
    glVertex2i(x + w, y);
    glVertex2i(x, y);
    glVertex2i(x, y + h);
    glVertex2i(x + w, y + h);
    glEnd();
}
