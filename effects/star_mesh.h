// The star emblem: an equilateral triangle of circumradius n split in four,
// of which the three corner triangles are kept, each stored in both windings.
#pragma once

struct StarMesh {
    float vertices[36];  // 18 vertices of (x, y), pixels around the centre
};
extern StarMesh starMesh;

void buildStarMesh(int n);
