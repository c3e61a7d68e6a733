#include "gl/asset_store.h"

#include <cstring>

bool findAsset(const char* type, int id, AssetBlob& blob) {
    for (const EmbeddedAsset* a = embeddedAssets; a->type; ++a) {
        if (a->id == id && std::strcmp(a->type, type) == 0) {
            blob.data = embeddedBlob + a->offset;
            blob.size = a->size;
            return true;
        }
    }
    return false;
}

char* loadShaderText(int id) {
    AssetBlob blob;
    findAsset("SHADER", id, blob);
    char* text = new char[blob.size + 1];
    if (blob.size) std::memcpy(text, blob.data, blob.size);
    text[blob.size] = '\0';
    return text;
}
