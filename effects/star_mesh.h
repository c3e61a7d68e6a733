// The star emblem: an equilateral triangle of circumradius n split in four,
// of which the three corner triangles are kept, each stored in both windings,
// and the outline of the three that face the viewer as separate lines.
#pragma once

constexpr int starTriangleCount = 6;  // three corners, clockwise then counter-clockwise
constexpr int starVertexCount = 3 * starTriangleCount;
// Three edges for each of the three front-facing corners.
constexpr int starOutlineVertexCount = 2 * 3 * 3;

struct StarMesh {
    float vertices[starVertexCount * 2];  // (x, y), pixels around the centre
    // (x, y) pairs of line ends: each clockwise corner's edges from the
    // first vertex to the second, the second to the third and the third back
    // to the first, the lines GL's line polygon mode makes of those
    // triangles. WebGL has no polygon mode, so the outline is drawn as lines.
    float outline[starOutlineVertexCount * 2];
};
extern StarMesh starMesh;

// Fills both arrays; nothing is built when the star is drawn.
void buildStarMesh(int n);
