// The translucent solid: a cube with a low pyramid on each face, 24
// triangular faces, each stored twice (wound for the inside and for the
// outside) so that back-face culling without a depth test shows the far
// side through the near one.
#pragma once

struct SolidMesh {
    float positions[144 * 3];
    float colours[144 * 4];
};
extern SolidMesh solidMesh;

// a: half-edge of the cube; p: distance of an apex from the centre;
// colour 1 and colour 2 for the two face classes; alpha for every vertex.
void buildSolidMesh(float a, float p, float r1, float g1, float b1, float r2, float g2, float b2,
                    float alpha);
