// The star emblem: an equilateral triangle of circumradius n split in four,
// of which the three corner triangles are kept, each stored in both windings.
#pragma once

constexpr int starTriangleCount = 6;  // three corners, clockwise then counter-clockwise
constexpr int starVertexCount = 3 * starTriangleCount;

struct StarMesh {
    float vertices[starVertexCount * 2];  // (x, y), pixels around the centre
};
extern StarMesh starMesh;

void buildStarMesh(int n);
