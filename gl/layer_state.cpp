/*
 * Sets the fixed-function GL state a layer draws with, and puts back the state between layers when
 * the layer's scope ends, calling the optional observer around each step.
 */
#include "gl/layer_state.h"

LayerObserver layerObserver = nullptr;

static void setCapability(GLenum capability, bool on) {
    if (on) {
        glEnable(capability);
    } else {
        glDisable(capability);
    }
}

// Each capability is set explicitly, on or off, so the result does not depend on what the previous
// layer left behind.
void applyLayerState(const LayerState& state) {
    setCapability(GL_TEXTURE_2D, state.texturing);
    setCapability(GL_BLEND, state.blending);
    if (state.blendFunction) glBlendFunc(state.blendFunction->source, state.blendFunction->destination);
    if (state.colourArray) {
        glEnableClientState(GL_COLOR_ARRAY);
    } else {
        glDisableClientState(GL_COLOR_ARRAY);
    }
    setCapability(GL_FOG, state.fog);
    // Back faces are culled, so only the front faces' mode ever shows.
    glPolygonMode(GL_FRONT, state.frontPolygonMode);
}

// The observer sees Before ahead of any change and During once the state is set. The destructor
// restores betweenLayers and then reports After, and it also runs when the scope is left by an
// exception.
LayerScope::LayerScope(Layer layer, const LayerState& state) : layer_(layer) {
    if (layerObserver) layerObserver(layer_, LayerMoment::Before);
    applyLayerState(state);
    if (layerObserver) layerObserver(layer_, LayerMoment::During);
}

LayerScope::~LayerScope() {
    applyLayerState(betweenLayers);
    if (layerObserver) layerObserver(layer_, LayerMoment::After);
}
