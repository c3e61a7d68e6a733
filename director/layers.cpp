#include "director/layers.h"

#include <cmath>

#include "director/envelopes.h"
#include "director/frame.h"
#include "director/post_chain.h"
#include "director/scenes.h"
#include "effects/solid_mesh.h"
#include "effects/star_mesh.h"
#include "gl/gl_api.h"
#include "gl/gpu_registry.h"
#include "gl/layer_state.h"
#include "gl/pipeline.h"
#include "gl/screen.h"
#include "gl/screen_helpers.h"

// Paired with the corners of screenQuad and pictureQuad: the picture's first
// row lands at the top of the pixel projection.
static const float pictureTexCoords[8] = {1, 1, 1, 0, 0, 0, 0, 1};

// Pictures and target copies replace what lies behind them.
static constexpr LayerState opaquePictureState{.blending = false};
// Fogged and untextured, in the mesh's own colours; each fragment adds its
// squared colour and scales what lies behind by its alpha.
static constexpr LayerState solidState{
    .texturing = false, .blendFunction = squaredColourBlend, .colourArray = true, .fog = true};
// Untextured and added: the fill, then the outline over it.
static constexpr LayerState starState{.texturing = false, .blendFunction = additiveBlend};
static constexpr LayerState starOutlineState{
    .texturing = false, .blendFunction = additiveBlend, .frontPolygonMode = GL_LINE};

static void drawWholeScreenPicture(GLuint texture) {
    glBindTexture(GL_TEXTURE_2D, texture);
    glVertexPointer(2, GL_INT, 0, screenLayout.screenQuad);
    glTexCoordPointer(2, GL_FLOAT, 0, pictureTexCoords);
    glLoadIdentity();
    glColor3f(1.0f, 1.0f, 1.0f);
    glDrawArrays(GL_QUADS, 0, 4);
}

void drawDustAndClear() {
    const LayerScope layer(Layer::Dust, opaquePictureState);
    selectQuadArrays();
    dustTarget->bind();
    drawWholeScreenPicture(dustTexture);
    selectQuadArrays();
    dustTarget->unbind();
    sceneTarget->bind();
    const float* c = sceneSettings.clearColour;
    sceneTarget->clear(c[0], c[1], c[2], 0.0f);
}

static void drawBackground(const BackgroundProgram& p, float sync) {
    const LayerScope layer(Layer::Background, opaquePictureState);
    sceneTarget->unbind();
    ShaderPass(p.program, backgroundTarget)
        .set(p.resolution, static_cast<float>(screenWidth), static_cast<float>(screenHeight))
        .set(p.time, sceneAge)
        .set(p.sync, sync)
        .set(p.beat, envelopeC.value)
        .draw();
    sceneTarget->bind();
    // The viewport stays the window's, so the background filled the lower
    // left quarter of the quad; the copy stretches that over the scene.
    copyToCurrent(backgroundTarget, sceneTarget);
}

void drawBackgrounds() {
    const SceneSettings& s = sceneSettings;
    if (s.terrainOn) drawBackground(terrainProgram, envelopeB.value);
    if (s.sphereLatticeOn) drawBackground(sphereLatticeProgram, envelopeA.value);
    if (s.fractalOn) drawBackground(fractalProgram, envelopeA.value);
    if (s.barLatticeOn) drawBackground(barLatticeProgram, envelopeA.value);
}

void drawPictures() {
    const SceneSettings& s = sceneSettings;
    if (s.titlePictureOn) {
        const LayerScope layer(Layer::Picture, opaquePictureState);
        drawWholeScreenPicture(titleTexture);
    }
    if (s.logoPictureOn || s.emblemPictureOn) {
        const LayerScope layer(Layer::Picture, opaquePictureState);
        glBindTexture(GL_TEXTURE_2D, s.logoPictureOn ? logoTexture : emblemTexture);
        glVertexPointer(2, GL_INT, 0, screenLayout.pictureQuad);
        glTexCoordPointer(2, GL_FLOAT, 0, pictureTexCoords);
        glLoadIdentity();
        glTranslatef(static_cast<float>(screenLayout.pictureX), static_cast<float>(screenLayout.pictureY), 0.0f);
        glColor3f(1.0f, 1.0f, 1.0f);
        glDrawArrays(GL_QUADS, 0, 4);
    }
}


void drawSolid() {
    const LayerScope layer(Layer::Solid, solidState);
    glVertexPointer(3, GL_FLOAT, 0, solidMesh.positions);
    glColorPointer(4, GL_FLOAT, 0, solidMesh.colours);
    // Texturing is off, but the coordinate array stays enabled and is read
    // for every vertex: point it at data long enough for 144 pairs.
    glTexCoordPointer(2, GL_FLOAT, 0, solidMesh.positions);
    glLoadIdentity();
    glTranslatef(solidPosition[0], solidPosition[1], solidPosition[2]);
    glScalef(4.0f, 4.0f, 4.0f);
    glRotatef(16.0f * sceneAge, std::cos(0.5f * sceneAge), 0.0f, std::sin(0.5f * sceneAge));
    glDrawArrays(GL_TRIANGLES, 0, solidVertexCount);
}

void drawStar(StarOutline outline) {
    const LayerScope layer(Layer::Star, starState);
    glVertexPointer(2, GL_FLOAT, 0, starMesh.vertices);
    glTexCoordPointer(2, GL_FLOAT, 0, starMesh.vertices);  // unused, but read: see drawSolid
    glLoadIdentity();
    glTranslatef(static_cast<float>(screenLayout.starX), static_cast<float>(screenLayout.starY), 0.0f);
    glRotatef(360.0f * envelopeB.value, 0.0f, 0.0f, 1.0f);
    glColor3f(0.6f, 0.4f, 0.0f);
    glDrawArrays(GL_TRIANGLES, 0, starVertexCount);
    // The outline adds over the fill: brighter edges.
    if (outline == StarOutline::PolygonMode) {
        applyLayerState(starOutlineState);
        glDrawArrays(GL_TRIANGLES, 0, starVertexCount);
    } else {
        // The same edges as bands that cover what the frame's smooth
        // three-pixel lines cover.
        glVertexPointer(2, GL_FLOAT, 0, starMesh.outlineBands);
        glTexCoordPointer(2, GL_FLOAT, 0, starMesh.outlineBands);
        glDrawArrays(GL_QUADS, 0, starOutlineVertexCount);
    }
}
