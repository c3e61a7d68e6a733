// The asset lookup of the Windows build: the shader texts and pictures are
// resources of the program's own module, of the types "SHADER" and "GFX"
// with numeric IDs, compiled in by windres from the generated resource
// script. A resource that is found but cannot be loaded or locked counts as
// missing.
#include <windows.h>

#include "backends/win32/win32_backend.h"
#include "gl/asset_store.h"

bool findResourceAsset(const char* type, int id, AssetBlob& blob) {
    if (id < 1 || id > 0xffff) return false;  // a numeric resource name is 16 bits
    HMODULE module = GetModuleHandleA(nullptr);
    HRSRC found = FindResourceA(module, MAKEINTRESOURCEA(id), type);
    if (!found) return false;
    HGLOBAL loaded = LoadResource(module, found);
    if (!loaded) return false;
    const void* data = LockResource(loaded);
    if (!data) return false;
    // Resources live as long as the module: nothing is ever unlocked or freed.
    blob.data = static_cast<const unsigned char*>(data);
    blob.size = SizeofResource(module, found);
    return true;
}
