// The data compiled into the program: shader texts ("SHADER") and pictures
// ("GFX"), each a read-only blob addressed by type and numeric ID. The
// program's entry point installs one lookup in `assetLookup`: the generated
// table (gl/asset_table.cpp), or on Windows the program's own resources
// (backends/win32/win32_resources.cpp). Until then nothing is found.
#pragma once
#include <cstddef>

struct EmbeddedAsset {
    const char* type;  // null ends the table
    int id;
    unsigned offset;   // into embeddedBlob
    unsigned size;
};

// Generated at build time from shaders/ and assets/ (not in the Windows
// build, whose assets are resources).
extern const unsigned char* const embeddedBlob;
extern const EmbeddedAsset embeddedAssets[];

struct AssetBlob {
    const unsigned char* data = nullptr;
    size_t size = 0;
};

// False when no asset of that type and ID exists. The blob stays valid for
// the whole run.
using AssetLookup = bool (*)(const char* type, int id, AssetBlob& blob);
extern AssetLookup assetLookup;
inline bool findAsset(const char* type, int id, AssetBlob& blob) { return assetLookup(type, id, blob); }

// The lookups: none (the default), and the generated table.
bool findNoAsset(const char* type, int id, AssetBlob& blob);
bool findEmbeddedAsset(const char* type, int id, AssetBlob& blob);

// A heap copy of the "SHADER" asset's bytes followed by one NUL; an unknown ID
// gives an empty text. The caller frees it with delete[].
char* loadShaderText(int id);
