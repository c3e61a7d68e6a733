// The star emblem: an equilateral triangle of circumradius n split in four,
// of which the three corner triangles are kept, each stored in both windings,
// and the outline of the three that face the viewer as bands.
#pragma once

constexpr int starTriangleCount = 6;  // three corners, clockwise then counter-clockwise
constexpr int starVertexCount = 3 * starTriangleCount;
// A band over each of the three edges of the three front-facing corners.
constexpr int starOutlineVertexCount = 4 * 3 * 3;
// What the frame's smooth three-pixel lines cover: two pixels either side of
// an edge and half a pixel past its ends (on Mesa, the very same pixels).
constexpr float starOutlineHalfWidth = 2.0f;
constexpr float starOutlineOverhang = 0.5f;

struct StarMesh {
    float vertices[starVertexCount * 2];  // (x, y), pixels around the centre
    // Quads, clockwise like the front faces: over each clockwise corner's
    // edges from the first vertex to the second, the second to the third and
    // the third back to the first, the lines that GL's line polygon mode
    // makes of those triangles. For GLs without polygon mode or wide lines
    // (WebGL).
    float outlineBands[starOutlineVertexCount * 2];
};
extern StarMesh starMesh;

// Fills both arrays; nothing is built when the star is drawn.
void buildStarMesh(int n);
