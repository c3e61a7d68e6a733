#include "effects/star_mesh.h"

#include <cmath>
#include <cstring>

StarMesh starMesh;

namespace {
struct Point {
    float x, y;
};

Point polar(float degrees, int radius) {
    float radians = degrees * 3.14159265358979323846f / 180.0f;
    return {float(radius) * std::cos(radians), float(radius) * std::sin(radians)};
}
}  // namespace

void buildStarMesh(int n) {
    const int h = n / 2;
    const Point p330 = polar(330.0f, h), p210 = polar(210.0f, h), p90 = polar(90.0f, h);
    const Point q270 = polar(270.0f, n), q150 = polar(150.0f, n), q30 = polar(30.0f, n);
    const Point order[starVertexCount] = {
        p330, q270, p210,  p210, q150, p90,  p90, q30, p330,   // corners, clockwise with +y up
        p210, q270, p330,  p90, q150, p210,  p330, q30, p90,   // the same, counter-clockwise
    };
    float scratch[2 * starVertexCount];
    for (int i = 0; i < starVertexCount; ++i) {
        scratch[2 * i] = order[i].x;
        scratch[2 * i + 1] = order[i].y;
    }
    std::memcpy(starMesh.vertices, scratch, sizeof scratch);
}
