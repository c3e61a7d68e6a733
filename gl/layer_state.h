// The GL state each layer of the scene draws with, named once per layer, set
// when the layer begins and put back to the state between layers when it
// ends. Between layers: 2-D texturing and blending on, no colour array, no
// fog, filled polygons. What no layer changes is not kept here: the vertex
// and texture-coordinate arrays stay enabled for the whole run, back faces
// are culled and there is no depth test.
#pragma once
#include <optional>

#include "gl/gl_api.h"

struct BlendFunction {
    GLenum source, destination;
};

// Adds the layer's colour to the picture.
inline constexpr BlendFunction additiveBlend{GL_ONE, GL_ONE};
// Adds the squared colour and scales what lies behind by the source alpha.
inline constexpr BlendFunction squaredColourBlend{GL_SRC_COLOR, GL_SRC_ALPHA};

struct LayerState {
    bool texturing = true;
    bool blending = true;
    // Empty: the function stays as the last blended layer set it. Every
    // blended layer names its own.
    std::optional<BlendFunction> blendFunction = std::nullopt;
    bool colourArray = false;
    bool fog = false;
    GLenum frontPolygonMode = GL_FILL;
};

inline constexpr LayerState betweenLayers{};

// Sets every part of `state`, whatever GL had before.
void applyLayerState(const LayerState& state);

// The layers of a frame, in the order the frame draws them.
enum class Layer {
    Dust,  // the dust picture, then the scene cleared
    Background,
    Picture,
    Solid,
    Slogan,
    Star,
    RasterBars,
    ConsoleFrame,
    ConsoleText,
    CrashBox,
    CrashText,
    Statistics,
};

// Before: GL as the layer finds it. During: the layer's state is set,
// nothing drawn yet. After: the state between layers is back.
enum class LayerMoment { Before, During, After };

// Null in the show. A test sets it to read GL's state inside and after each
// layer, and the order in which the layers ran.
using LayerObserver = void (*)(Layer layer, LayerMoment moment);
extern LayerObserver layerObserver;

// Sets a layer's state for the life of the scope; the state between layers
// is back when it ends, however the layer changed GL on the way.
class LayerScope {
public:
    LayerScope(Layer layer, const LayerState& state);
    ~LayerScope();
    LayerScope(const LayerScope&) = delete;
    LayerScope& operator=(const LayerScope&) = delete;

private:
    Layer layer_;
};
