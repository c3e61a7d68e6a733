// The translucent solid: a cube with a low pyramid on each face, 24
// triangular faces, each stored twice (wound for the inside and for the
// outside) so that back-face culling without a depth test shows the far
// side through the near one.
#pragma once

constexpr int solidTriangleCount = 48;  // 24 faces, inner copies first
constexpr int solidVertexCount = 3 * solidTriangleCount;

struct SolidMesh {
    float positions[solidVertexCount * 3];  // x, y, z
    float colours[solidVertexCount * 4];    // r, g, b, a
};
extern SolidMesh solidMesh;

// What the builder makes the solid from.
struct SolidShape {
    float halfEdge;      // a: half the edge of the cube
    float apexDistance;  // p: distance of each pyramid apex from the centre
    float colour1[3];    // outside of one face class; its mean greys the inside
    float colour2[3];    // outside of the other face class
    float alpha;         // of every vertex
};

// Overwrites both arrays from the shape alone.
void buildSolidMesh(const SolidShape& shape);
