/*
 * Fills the global solidMesh from a SolidShape: each of the 24 symbolic faces in the table becomes
 * two of the 48 triangles, an outer copy and an inner copy with its two base corners swapped, and
 * each triangle is then coloured by its index. Everything is written into a local scratch mesh
 * that is copied over solidMesh once at the end, so the global is replaced whole. A triangle's
 * index sets both where its positions go and its colour: 0–11 grey, 12–23 darker grey, 24–35
 * colour1 and 36–47 colour2.
 */
#include "effects/solid_mesh.h"

#include <cstring>

SolidMesh solidMesh;

namespace {
// Coordinates are symbolic: A = +a, N = -a, P = +p, M = -p, Z = 0.
enum Coord : signed char { Z, A, N, P, M };

// outer and inner are triangle slots. Across the table the outer slots are 24–47 and the inner
// slots 0–23, each used once, so every one of the 48 triangles is written.
struct Face {
    int outer, inner;
    Coord apex[3], first[3], second[3];
};

// Outer copies are (first, second, apex), counter-clockwise from outside;
// inner copies swap the two corners.
constexpr Face faces[24] = {
    {24, 13, {P, Z, Z}, {A, A, N}, {A, A, A}}, {25, 12, {M, Z, Z}, {N, A, A}, {N, A, N}},
    {26, 17, {P, Z, Z}, {A, N, A}, {A, N, N}}, {27, 16, {M, Z, Z}, {N, N, N}, {N, N, A}},
    {28, 23, {Z, Z, M}, {N, N, N}, {N, A, N}}, {29, 22, {Z, Z, P}, {A, N, A}, {A, A, A}},
    {30, 18, {Z, M, Z}, {N, N, N}, {A, N, N}}, {31, 15, {Z, P, Z}, {A, A, N}, {N, A, N}},
    {32, 21, {Z, Z, M}, {A, A, N}, {A, N, N}}, {33, 20, {Z, Z, P}, {N, A, A}, {N, N, A}},
    {34, 14, {Z, M, Z}, {A, N, A}, {N, N, A}}, {35, 19, {Z, P, Z}, {N, A, A}, {A, A, A}},
    {36, 1, {Z, Z, M}, {N, A, N}, {A, A, N}},  {37, 0, {Z, Z, P}, {A, A, A}, {N, A, A}},
    {38, 10, {Z, M, Z}, {A, N, N}, {A, N, A}}, {39, 7, {Z, P, Z}, {N, A, N}, {N, A, A}},
    {40, 3, {Z, Z, M}, {A, N, N}, {N, N, N}},  {41, 2, {Z, Z, P}, {N, N, A}, {A, N, A}},
    {42, 6, {Z, M, Z}, {N, N, A}, {N, N, N}},  {43, 11, {Z, P, Z}, {A, A, A}, {A, A, N}},
    {44, 9, {P, Z, Z}, {A, N, N}, {A, A, N}},  {45, 8, {M, Z, Z}, {N, N, A}, {N, A, A}},
    {46, 5, {P, Z, Z}, {A, A, A}, {A, N, A}},  {47, 4, {M, Z, Z}, {N, A, N}, {N, N, N}},
};

// Z, and any other code, gives 0.
float value(Coord c, float a, float p) {
    switch (c) {
    case A: return a;
    case N: return -a;
    case P: return p;
    case M: return -p;
    default: return 0.0f;
    }
}

// Positions take 3 floats per vertex and 9 per triangle, so the y of triangle 5's second vertex
// lands at (5*3+1)*3+1 = 49.
void writeTriangle(float* positions, int triangle, const Coord* v0, const Coord* v1,
                   const Coord* v2, float a, float p) {
    const Coord* corners[3] = {v0, v1, v2};
    for (int v = 0; v < 3; ++v)
        for (int axis = 0; axis < 3; ++axis)
            positions[(triangle * 3 + v) * 3 + axis] = value(corners[v][axis], a, p);
}

// All three vertices get the same colour, so each triangle is flat-shaded.
void writeColour(float* colours, int triangle, float r, float g, float b, float alpha) {
    for (int v = 0; v < 3; ++v) {
        float* c = colours + (triangle * 3 + v) * 4;
        c[0] = r;
        c[1] = g;
        c[2] = b;
        c[3] = alpha;
    }
}
}  // namespace

void buildSolidMesh(const SolidShape& shape) {
    const float a = shape.halfEdge, p = shape.apexDistance, alpha = shape.alpha;
    const float* c1 = shape.colour1;
    const float* c2 = shape.colour2;
    // For example, colour1 (0.9, 0.3, 0.0) gives grey 0.4 and darkGrey 0.3.
    const float grey = (c1[0] + c1[1] + c1[2]) / 3.0f;
    const float darkGrey = 0.75f * grey;
    SolidMesh scratch;
    for (const Face& f : faces) {
        writeTriangle(scratch.positions, f.outer, f.first, f.second, f.apex, a, p);
        // Swapping first and second reverses the winding, so the inner copy faces the opposite way
        // to the outer one.
        writeTriangle(scratch.positions, f.inner, f.second, f.first, f.apex, a, p);
    }
    for (int t = 0; t < solidTriangleCount; ++t) {
        if (t < 12) writeColour(scratch.colours, t, grey, grey, grey, alpha);
        else if (t < 24) writeColour(scratch.colours, t, darkGrey, darkGrey, darkGrey, alpha);
        else if (t < 36) writeColour(scratch.colours, t, c1[0], c1[1], c1[2], alpha);
        else writeColour(scratch.colours, t, c2[0], c2[1], c2[2], alpha);
    }
    // SolidMesh is only float arrays, so one byte copy replaces both arrays.
    std::memcpy(&solidMesh, &scratch, sizeof scratch);
}
