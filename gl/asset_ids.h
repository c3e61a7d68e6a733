// The numeric IDs of the embedded assets; the files in shaders/ and assets/
// carry the same numbers at the start of their names.
#pragma once

// "SHADER" texts. Every program's vertex stage is PassThrough.
enum class ShaderId : int {
    PassThrough = 316,
    BlurHorizontal = 317,
    BlurVertical = 318,
    Crt = 320,
    Copy = 332,
    Glow = 341,
    Copper = 349,
    Tv = 356,
    Mirror = 357,
    Radial = 359,
    Filter = 360,
    Feedback = 361,
    Terrain = 362,
    SphereLattice = 369,
    Fractal = 372,
    BarLattice = 377,
};

// "GFX" pictures.
enum class PictureId : int {
    Icon = 220,
    Title = 373,
    Dust = 375,
    Font = 376,
    Emblem = 379,
    Logo = 381,
};

constexpr int assetNumber(ShaderId id) { return static_cast<int>(id); }
constexpr int assetNumber(PictureId id) { return static_cast<int>(id); }
