// The layers of the scene that the director draws itself: the dust picture
// and the clearing of the scene, the raymarched backgrounds, the three
// pictures, the translucent solid and the star emblem. Each restores the GL
// state it changes (texturing, blending, colour array, fog, polygon mode).
#pragma once

// The dust picture into dustTarget, then sceneTarget bound and cleared to
// the scene's clear colour with alpha 0.
void drawDustAndClear();

// Each background that is on, raymarched into the half-size target and
// stretched over sceneTarget, which is bound again afterwards.
void drawBackgrounds();

// The title picture over the whole scene, or the logo (else the emblem) as
// a centred square.
void drawPictures();

// Perspective projection: the solid turning in the fog.
void drawSolid();

// The star's outline: its triangles drawn again with front faces as lines,
// or, where GL has neither polygon mode nor wide smooth lines (WebGL; the
// browser build defines CINDERVEIL_NO_POLYGON_MODE), bands over the same
// edges, which give the same colours.
enum class StarOutline { PolygonMode, Bands };
#if CINDERVEIL_NO_POLYGON_MODE
inline constexpr StarOutline platformStarOutline = StarOutline::Bands;
#else
inline constexpr StarOutline platformStarOutline = StarOutline::PolygonMode;
#endif
// Pixel projection: the orange star in the bottom-right corner,
// turned by envelope B.
void drawStar(StarOutline outline = platformStarOutline);
