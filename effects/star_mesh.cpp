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
    StarMesh scratch;
    for (int i = 0; i < starVertexCount; ++i) {
        scratch.vertices[2 * i] = order[i].x;
        scratch.vertices[2 * i + 1] = order[i].y;
    }
    // The clockwise corners face the viewer in the pixel projection; their
    // edges in the order the line polygon mode draws them.
    int end = 0;
    for (int corner = 0; corner < 3; ++corner) {
        for (int edge = 0; edge < 3; ++edge) {
            const Point ends[2] = {order[3 * corner + edge], order[3 * corner + (edge + 1) % 3]};
            for (const Point& p : ends) {
                scratch.outline[2 * end] = p.x;
                scratch.outline[2 * end + 1] = p.y;
                ++end;
            }
        }
    }
    std::memcpy(&starMesh, &scratch, sizeof scratch);
}
