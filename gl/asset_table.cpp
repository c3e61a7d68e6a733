// The asset lookup of builds that compile the assets into a table
// (embedded_assets.cpp, generated from shaders/ and assets/). The Windows
// build reads its own resources instead (backends/win32/win32_resources.cpp).
#include "gl/asset_store.h"

#include <cstring>

bool findEmbeddedAsset(const char* type, int id, AssetBlob& blob) {
    for (const EmbeddedAsset* a = embeddedAssets; a->type; ++a) {
        if (a->id == id && std::strcmp(a->type, type) == 0) {
            blob.data = embeddedBlob + a->offset;
            blob.size = a->size;
            return true;
        }
    }
    return false;
}
