// Projections, the full-screen quad every shader pass draws, target copies
// and pixel rectangles.
#pragma once

class RenderTarget;

// Vertical field of view of the 3-D projection in degrees; 70 every frame.
extern float fieldOfView;
constexpr float baseFieldOfView = 70.0f;

enum class Projection {
    Pixels,       // 2-D: x and y in pixels, origin top left, y growing downward
    Perspective,  // 3-D: camera at the origin looking down -z, fieldOfView vertically
};

// Sets the viewport to the whole screen (the only place that does) and the
// projection matrix; the modelview matrix is selected again afterwards.
void setProjection(Projection projection);

// Blending off; vertex and texture-coordinate arrays on the full-screen quad.
void selectQuadArrays();

// Identity modelview, then the four vertices of the current arrays as a quad.
void drawQuad();

// copyProgram draws the target's texture into the current framebuffer.
void drawTargetCopy(const RenderTarget* target, int unit);

// The pixel rectangle from (x, y) to (x + w, y + h), counter-clockwise on
// screen for positive sizes (culled otherwise).
void drawRect(int x, int y, int w, int h);
