// Pictures from the asset store, decoded to 8-bit RGBA rows from the top.
#pragma once
#include <cstddef>

#include "gl/asset_ids.h"
#include "gl/gl_api.h"

// A GL texture from the "GFX" asset: its own size, GL_RGBA, mipmaps made by
// the driver, the picture's top row at t = 0. Returns 0, with no texture
// object made, when the picture is missing or cannot be decoded.
GLuint loadTexture(int id, GLint wrap, GLint filter);
inline GLuint loadTexture(PictureId id, GLint wrap, GLint filter) {
    return loadTexture(assetNumber(id), wrap, filter);
}

// The same from PNG bytes in memory; loadTexture hands it the asset's blob.
// The new texture stays bound on the texture unit selected at the call.
GLuint textureFromPng(const unsigned char* data, size_t size, GLint wrap, GLint filter);

// Decoded RGBA pixels of a "GFX" asset, or null; free with freePicture.
unsigned char* decodePicture(int id, int& width, int& height);
void freePicture(unsigned char* pixels);
