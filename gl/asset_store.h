// The data compiled into the program: shader texts ("SHADER") and pictures
// ("GFX"), each a read-only blob addressed by type and numeric ID.
#pragma once
#include <cstddef>

struct EmbeddedAsset {
    const char* type;  // null ends the table
    int id;
    unsigned offset;   // into embeddedBlob
    unsigned size;
};

// Generated at build time from shaders/ and assets/.
extern const unsigned char* const embeddedBlob;
extern const EmbeddedAsset embeddedAssets[];

struct AssetBlob {
    const unsigned char* data = nullptr;
    size_t size = 0;
};

// False when no asset of that type and ID exists.
bool findAsset(const char* type, int id, AssetBlob& blob);

// A heap copy of the "SHADER" asset's bytes followed by one NUL; an unknown ID
// gives an empty text. The caller frees it with delete[].
char* loadShaderText(int id);
