// The scene table and the scene switcher: every scene change resets the
// settings record, applies the new scene's layers, text, fog and colours,
// and fires its envelopes.
#pragma once

enum class SceneType {
    BootBanner = 0,
    BootLoading = 1,
    BootRasterBars = 2,
    Terrain = 3,
    TitleSolid = 4,
    SphereSlogan = 5,
    Fractal = 6,
    BarLattice = 7,
    Logo = 8,
    KickSlogan = 9,
    Credits = 10,
    Crash = 11,
    CrashEnd = 12,
    TerrainSlogan = 13,
};

// Entries of the show's sequence.
constexpr int sceneCount = 14;

// Scene type of each entry of the show's sequence, indexed by sceneIndex.
extern const SceneType sceneTypeTable[sceneCount];

struct SceneSettings {
    int currentSceneType = 0;
    float sceneStartTime = 0.0f;
    float clearColour[3] = {0.0f, 0.0f, 0.0f};
    int consoleLeft = 0;
    const char* currentText = nullptr;
    float fogStart = 0.0f;
    float fogEnd = 0.0f;
    float fogColour[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    bool consoleOn = false;
    bool consoleTextOn = false;
    bool rasterBarsOn = false;
    bool crashOn = false;
    bool sloganOn = false;
    bool starOn = true;
    bool solidOn = false;
    bool copperOn = false;
    bool terrainOn = false;
    bool sphereLatticeOn = false;
    bool fractalOn = false;
    bool barLatticeOn = false;
    bool titlePictureOn = false;
    bool logoPictureOn = false;
    bool emblemPictureOn = false;
};
extern SceneSettings sceneSettings;

// Types outside 0 to 13 apply only the defaults.
void switchScene(int type);
inline void switchScene(SceneType type) { switchScene(static_cast<int>(type)); }
