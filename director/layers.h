// The layers of the scene that the director draws itself: the dust picture
// and the clearing of the scene, the raymarched backgrounds, the three
// pictures, the translucent solid and the star emblem. Each restores the GL
// state it changes (texturing, blending, colour array, fog).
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

// Pixel projection: the orange star in the bottom-right corner,
// turned by envelope B.
void drawStar();
