/*
 * Decodes PNG assets from the asset store with stb_image, built for PNG only and without file I/O,
 * into 4-channel pixels, and uploads them as GL textures. Both decodePicture and loadTexture look
 * the id up under "GFX" and go through the same decoder. A missing or undecodable picture gives
 * null or 0 and makes no GL call.
 */
#include "gl/texture_loader.h"

#include "gl/asset_store.h"

#define STB_IMAGE_IMPLEMENTATION
#define STBI_ONLY_PNG
#define STBI_NO_STDIO
#include <stb_image.h>

static unsigned char* decodePng(const unsigned char* data, size_t size, int& width, int& height) {
    // Null data or zero size returns null without calling the decoder. The last argument, 4, asks
    // stb_image for RGBA whatever channels the file has.
    if (!data || size == 0) return nullptr;
    int channels = 0;
    return stbi_load_from_memory(data, static_cast<int>(size), &width, &height, &channels, 4);
}

unsigned char* decodePicture(int id, int& width, int& height) {
    AssetBlob blob;
    if (!findAsset("GFX", id, blob)) return nullptr;
    return decodePng(blob.data, blob.size, width, height);
}

void freePicture(unsigned char* pixels) { stbi_image_free(pixels); }

static bool isMipmapped(GLint filter) {
    return filter == GL_NEAREST_MIPMAP_NEAREST || filter == GL_LINEAR_MIPMAP_NEAREST ||
           filter == GL_NEAREST_MIPMAP_LINEAR || filter == GL_LINEAR_MIPMAP_LINEAR;
}

GLuint textureFromPng(const unsigned char* data, size_t size, GLint wrap, GLint filter) {
    int width = 0, height = 0;
    unsigned char* pixels = decodePng(data, size, width, height);
    if (!pixels) return 0;
    GLuint texture = 0;
    glGenTextures(1, &texture);
    glBindTexture(GL_TEXTURE_2D, texture);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, wrap);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, wrap);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, filter);
    // GL refuses a mipmapped filter for magnification; linear is what such a
    // request would leave in place, so ask for it directly.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, isMipmapped(filter) ? GL_LINEAR : filter);
    // Set before glTexImage2D, so the upload itself builds the mipmap levels that the mipmapped
    // minification filters sample.
    glTexParameteri(GL_TEXTURE_2D, GL_GENERATE_MIPMAP, GL_TRUE);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE, pixels);
    // GL has copied the pixels by the time glTexImage2D returns, so the decoded buffer can be
    // freed straight away.
    freePicture(pixels);
    return texture;
}

GLuint loadTexture(int id, GLint wrap, GLint filter) {
    AssetBlob blob;
    // A missing asset returns 0 before any texture object is made.
    if (!findAsset("GFX", id, blob)) return 0;
    return textureFromPng(blob.data, blob.size, wrap, filter);
}
