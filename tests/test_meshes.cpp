// The translucent solid's and the star emblem's vertex arrays, checked
// against the face table and against the geometry they must have.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstring>
#include <map>
#include <string>

#include "effects/solid_mesh.h"
#include "effects/star_mesh.h"

namespace {

// Half-edge of the cube and distance of each apex from the centre; both are exact in float, so
// positions can be compared bit for bit with EXPECT_EQ.
constexpr float a = 1.0f, p = 1.625f;

using Vec = std::array<float, 3>;

// One row of the face table: outer and inner triangle numbers, the apex as
// sign and axis ("+x"), and the two corners as signs of x, y, z ("++-").
struct FaceRow {
    int outer, inner;
    const char* apex;
    const char* first;
    const char* second;
};
// Twenty-four rows, one per face pair; the outer numbers cover 24 to 47 and the inner numbers 0 to
// 23.
const FaceRow faceTable[24] = {
    {24, 13, "+x", "++-", "+++"}, {25, 12, "-x", "-++", "-+-"}, {26, 17, "+x", "+-+", "+--"},
    {27, 16, "-x", "---", "--+"}, {28, 23, "-z", "---", "-+-"}, {29, 22, "+z", "+-+", "+++"},
    {30, 18, "-y", "---", "+--"}, {31, 15, "+y", "++-", "-+-"}, {32, 21, "-z", "++-", "+--"},
    {33, 20, "+z", "-++", "--+"}, {34, 14, "-y", "+-+", "--+"}, {35, 19, "+y", "-++", "+++"},
    {36, 1, "-z", "-+-", "++-"},  {37, 0, "+z", "+++", "-++"},  {38, 10, "-y", "+--", "+-+"},
    {39, 7, "+y", "-+-", "-++"},  {40, 3, "-z", "+--", "---"},  {41, 2, "+z", "--+", "+-+"},
    {42, 6, "-y", "--+", "---"},  {43, 11, "+y", "+++", "++-"}, {44, 9, "+x", "+--", "++-"},
    {45, 8, "-x", "--+", "-++"},  {46, 5, "+x", "+++", "+-+"},  {47, 4, "-x", "-+-", "---"},
};

// Each sign picks +a or -a, so "++-" gives {1, 1, -1}.
Vec corner(const char* signs) {
    return {signs[0] == '+' ? a : -a, signs[1] == '+' ? a : -a, signs[2] == '+' ? a : -a};
}

Vec apex(const char* s) {
    Vec v{0, 0, 0};
    // s[1] - 'x' turns the axis letter into index 0, 1 or 2, so "-z" gives {0, 0, -1.625}.
    v[s[1] - 'x'] = s[0] == '+' ? p : -p;
    return v;
}

Vec vertex(int i) {
    // Triangle t's vertex v lives at index 3t + v, three floats each.
    const float* v = solidMesh.positions + i * 3;
    return {v[0], v[1], v[2]};
}

Vec sub(const Vec& u, const Vec& v) { return {u[0] - v[0], u[1] - v[1], u[2] - v[2]}; }
Vec cross(const Vec& u, const Vec& v) {
    return {u[1] * v[2] - u[2] * v[1], u[2] * v[0] - u[0] * v[2], u[0] * v[1] - u[1] * v[0]};
}
float dot(const Vec& u, const Vec& v) { return u[0] * v[0] + u[1] * v[1] + u[2] * v[2]; }

void buildStartUpSolid(float r2 = 0.625f, float g2 = 0.0f, float b2 = 0.0f) {
    // Colour 1 is a grey of 0.625 and the default colour 2 is red at 0.625.
    buildSolidMesh({.halfEdge = a, .apexDistance = p, .colour1 = {0.625f, 0.625f, 0.625f}, .colour2 = {r2, g2, b2},
                    .alpha = 0.625f});
}

TEST(SolidMesh, MatchesTheFaceTableBitForBit) {
    buildStartUpSolid();
    for (const FaceRow& f : faceTable) {
        SCOPED_TRACE(testing::Message() << "outer " << f.outer << ", inner " << f.inner);
        const Vec outer[3] = {corner(f.first), corner(f.second), apex(f.apex)};
        // The two corners swap places against the outer copy, which flips the winding while the
        // apex stays third.
        const Vec inner[3] = {corner(f.second), corner(f.first), apex(f.apex)};
        for (int v = 0; v < 3; ++v) {
            EXPECT_EQ(vertex(f.outer * 3 + v), outer[v]) << "vertex " << v;
            EXPECT_EQ(vertex(f.inner * 3 + v), inner[v]) << "vertex " << v;
        }
    }
    // Vertex 0 is inner triangle 0's first point, the row's second corner "-++"; vertex 2 is that
    // row's "+z" apex; vertex 143 is the last point of triangle 47, the "-x" apex.
    EXPECT_EQ(vertex(0), (Vec{-1, 1, 1}));
    EXPECT_EQ(vertex(2), (Vec{0, 0, 1.625f}));
    EXPECT_EQ(vertex(143), (Vec{-1.625f, 0, 0}));
}

// Independent of the table: windings, the checkerboard of the two colour
// classes, and how often each point is used.
TEST(SolidMesh, InnerCopiesFaceInwardOuterCopiesOutwardInTheirClasses) {
    buildStartUpSolid();
    // Keys compare exactly, which holds because every coordinate is 0, ±a or ±p with no rounding.
    std::map<Vec, int> uses;
    for (int t = 0; t < 48; ++t) {
        SCOPED_TRACE(testing::Message() << "triangle " << t);
        const Vec v0 = vertex(3 * t), v1 = vertex(3 * t + 1), v2 = vertex(3 * t + 2);
        for (const Vec& v : {v0, v1, v2}) ++uses[v];
        const Vec centre{(v0[0] + v1[0] + v2[0]) / 3, (v0[1] + v1[1] + v2[1]) / 3, (v0[2] + v1[2] + v2[2]) / 3};
        // The normal dotted with the centroid is positive when it points away from the solid's
        // centre, which the test expects only for the outer copies 24 to 47.
        const float facing = dot(cross(sub(v1, v0), sub(v2, v0)), centre);
        EXPECT_EQ(facing > 0, t >= 24) << "inner copies first, counter-clockwise from inside";

        // The apex is third; its axis k and the edge's axis e give the class.
        int k = 0;
        while (v2[k] == 0) ++k;
        // A cube edge's two corners differ in exactly one coordinate; that axis is e.
        int e = 0;
        while (v0[e] == v1[e]) ++e;
        // For row {37, 0, "+z", "+++", "-++"} the apex axis k is 2 and the corners differ in x, so
        // e is 0 = (2 + 1) % 3 and triangles 0 and 37 are in colour class 2.
        const bool colour2 = e == (k + 1) % 3;
        EXPECT_EQ(colour2, t < 12 || t >= 36);
    }
    // 48 triangles give 144 uses, matching 8 corners × 12 plus 6 apexes × 8.
    int corners = 0, apexes = 0;
    for (const auto& [v, n] : uses) {
        // Only cube corners have |x| equal to a; apexes have x of 0 or ±p.
        if (std::fabs(v[0]) == a) {
            EXPECT_EQ(n, 12) << "a cube corner is in 12 triangles";
            ++corners;
        } else {
            EXPECT_EQ(n, 8) << "an apex is in 8 triangles";
            ++apexes;
        }
    }
    EXPECT_EQ(corners, 8);
    EXPECT_EQ(apexes, 6);
}

TEST(SolidMesh, GreysComeFromColourOneAndEveryAlphaIsTheSame) {
    for (const Vec colour2 : {Vec{0.625f, 0, 0}, Vec{0, 1, 0.25f}}) {
        // Positional order is half-edge, apex distance, colour 1, colour 2, alpha.
        buildSolidMesh({a, p, {0.625f, 0.625f, 0.625f}, {colour2[0], colour2[1], colour2[2]}, 0.3f});
        for (int t = 0; t < 48; ++t) {
            // Inner copies are grey whatever their class, the second twelve at 0.46875, which is
            // 0.75 × 0.625; outer copies show colour 1 or colour 2.
            const Vec want = t < 12   ? Vec{0.625f, 0.625f, 0.625f}
                             : t < 24 ? Vec{0.46875f, 0.46875f, 0.46875f}
                             : t < 36 ? Vec{0.625f, 0.625f, 0.625f}
                                      : colour2;
            for (int v = 0; v < 3; ++v) {
                // Four floats per vertex, so triangle t's vertex v starts at (3t + v) × 4.
                const float* c = solidMesh.colours + (3 * t + v) * 4;
                EXPECT_EQ((Vec{c[0], c[1], c[2]}), want) << "triangle " << t;
                EXPECT_EQ(c[3], 0.3f);
            }
        }
    }
    // The mean of colour 1, not any one channel of it.
    buildSolidMesh({a, p, {0.9f, 0.3f, 0.0f}, {0, 0, 0}, 1});
    // (0.9 + 0.3 + 0) / 3 is 0.4 in float arithmetic, hence FLOAT_EQ.
    EXPECT_FLOAT_EQ(solidMesh.colours[0], 0.4f);
    // Triangle 12's grey is 0.75 × 0.4.
    EXPECT_FLOAT_EQ(solidMesh.colours[12 * 3 * 4], 0.3f);
    // Triangle 24, outer and in class 1, carries colour 1's own green exactly.
    EXPECT_EQ(solidMesh.colours[24 * 3 * 4 + 1], 0.3f);
}

TEST(SolidMesh, RebuildsAreBitIdentical) {
    buildStartUpSolid();
    SolidMesh first;
    std::memcpy(&first, &solidMesh, sizeof first);
    // A build with every parameter different comes between the two start-up builds.
    buildSolidMesh({2, 3, {0.1f, 0.2f, 0.3f}, {0.4f, 0.5f, 0.6f}, 0.7f});  // overwritten completely
    buildStartUpSolid();
    // Matching bytes show that nothing from the other build survives a rebuild.
    EXPECT_EQ(std::memcmp(&first, &solidMesh, sizeof first), 0);
}

struct Point {
    float x, y;
};

Point starVertex(int i) { return {starMesh.vertices[2 * i], starMesh.vertices[2 * i + 1]}; }

// The z component of the edge cross product is negative for a clockwise triangle with +y up.
float signedArea(int t) {
    const Point a0 = starVertex(3 * t), a1 = starVertex(3 * t + 1), a2 = starVertex(3 * t + 2);
    return (a1.x - a0.x) * (a2.y - a0.y) - (a2.x - a0.x) * (a1.y - a0.y);
}

TEST(StarMesh, ThirtyTwoPixelsGivesTheSixPointsInTriangleOrder) {
    buildStarMesh(32);
    // At size 32 the inner points sit at radius 16 (13.8564 is 16 × √3 / 2) and the tips at radius
    // 32 (27.7128 is 32 × √3 / 2).
    const Point p330{13.8564f, -8}, p210{-13.8564f, -8}, p90{0, 16}, q270{0, -32}, q150{-27.7128f, 16},
        q30{27.7128f, 16};
    // The first three triangles join two inner points and a tip; the last three repeat each tip
    // with the winding reversed.
    const Point order[18] = {p330, q270, p210, p210, q150, p90, p90, q30, p330,
                             p210, q270, p330, p90,  q150, p210, p330, q30, p90};
    for (int i = 0; i < 18; ++i) {
        EXPECT_NEAR(starVertex(i).x, order[i].x, 1e-4) << "vertex " << i;
        EXPECT_NEAR(starVertex(i).y, order[i].y, 1e-4) << "vertex " << i;
    }
    // Single-precision angles leave 90 and 270 degrees slightly off the axis.
    for (int i : {1, 5}) {  // Q270 and P90
        EXPECT_NE(starVertex(i).x, 0.0f) << "vertex " << i;
        EXPECT_LT(std::fabs(starVertex(i).x), 1e-6f) << "vertex " << i;
    }
    for (int t = 0; t < 6; ++t) EXPECT_EQ(signedArea(t) < 0, t < 3) << "triangle " << t << ": clockwise with +y up";
}

TEST(StarMesh, OddSizeKeepsTheInnerPointsAtHalfTheSizeRoundedDown) {
    // Half of 33 rounds down to 16 for the inner points, while the tips use the full 33.
    buildStarMesh(33);
    EXPECT_NEAR(starVertex(17).y, 16.0f, 1e-5) << "P90 at h = 16, not 16.5";
    EXPECT_NEAR(starVertex(0).x, 13.8564f, 1e-4);
    EXPECT_NEAR(starVertex(1).y, -33.0f, 1e-5) << "Q270 at the full size";
    EXPECT_NEAR(starVertex(7).x, 33.0f * std::sqrt(3.0f) / 2.0f, 1e-4) << "Q30";
    // Building 32 and then 33 again must give back the same bytes.
    StarMesh first = starMesh;
    buildStarMesh(32);
    buildStarMesh(33);
    EXPECT_EQ(std::memcmp(&first, &starMesh, sizeof first), 0);
}

}  // namespace
