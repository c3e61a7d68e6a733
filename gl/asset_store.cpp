/*
 * Holds the asset lookup, findNoAsset until one is installed, and copies shader texts out of the
 * blob it finds.
 */
#include "gl/asset_store.h"

#include <cstring>

bool findNoAsset(const char*, int, AssetBlob&) { return false; }

constinit AssetLookup assetLookup = findNoAsset;

char* loadShaderText(int id) {
    AssetBlob blob;
    findAsset("SHADER", id, blob);
    char* text = new char[blob.size + 1];
    // For a missing asset the blob keeps size 0 and a null data pointer, so the copy is skipped.
    if (blob.size) std::memcpy(text, blob.data, blob.size);
    text[blob.size] = '\0';
    return text;
}
