/*
 * Builds the global starMesh for size n. Six points, three at radius n/2 and three at radius n,
 * give three corner triangles, listed first clockwise and then again counter-clockwise. Over each
 * edge of the three clockwise triangles a band quad is computed. Everything is built in a local
 * scratch and copied over starMesh at the end.
 */
#include "effects/star_mesh.h"

#include <cmath>
#include <cstring>

StarMesh starMesh;

namespace {
struct Point {
    float x, y;
};

// Angles are in degrees, counter-clockwise from +x with +y up, so polar(90, 4) is (0, 4) up to
// rounding.
Point polar(float degrees, int radius) {
    float radians = degrees * 3.14159265358979323846f / 180.0f;
    return {float(radius) * std::cos(radians), float(radius) * std::sin(radians)};
}
}  // namespace

void buildStarMesh(int n) {
    // Integer division: n = 7 gives an inner radius of 3.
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
    // The clockwise corners face the viewer in the pixel projection.
    float* band = scratch.outlineBands;
    for (int corner = 0; corner < 3; ++corner) {
        for (int edge = 0; edge < 3; ++edge) {
            // (edge + 1) % 3 wraps, so edge 2 joins the third vertex back to the first.
            const Point a = order[3 * corner + edge], b = order[3 * corner + (edge + 1) % 3];
            const float length = std::hypot(b.x - a.x, b.y - a.y);
            const Point along = {(b.x - a.x) / length, (b.y - a.y) / length};
            const Point across = {-along.y, along.x};
            const float o = starOutlineOverhang, w = starOutlineHalfWidth;
            // For an edge from (0,0) to (10,0), along is (1,0) and across is (0,1), so the band
            // spans x -0.5 to 10.5 and y -2 to 2.
            const Point start = {a.x - along.x * o, a.y - along.y * o}, end = {b.x + along.x * o, b.y + along.y * o};
            // Clockwise with +y up: across points to the left of the edge.
            const Point quad[4] = {{start.x + across.x * w, start.y + across.y * w},
                                   {end.x + across.x * w, end.y + across.y * w},
                                   {end.x - across.x * w, end.y - across.y * w},
                                   {start.x - across.x * w, start.y - across.y * w}};
            // The nine bands of 4 corners and 2 floats each fill all 72 floats of outlineBands.
            for (const Point& p : quad) {
                *band++ = p.x;
                *band++ = p.y;
            }
        }
    }
    std::memcpy(&starMesh, &scratch, sizeof scratch);
}
