#include "tools/flashes/show_scenes.h"

#include <limits>

#include "director/demo_clock.h"

std::vector<SceneSpan> showScenes() {
    fillSceneSwitchTimes();
    // The pre-roll switches at a quarter and at half of it (clockStep).
    std::vector<SceneSpan> spans = {
        {0.0, preRoll / 4, SceneType::BootBanner},
        {preRoll / 4, preRoll / 2, SceneType::BootLoading},
        {preRoll / 2, preRoll, SceneType::BootRasterBars},
    };
    // Entry i runs from the switch time of entry i - 1 to its own; the
    // entries of no length repeat the boot scenes as the music starts.
    for (int i = 1; i < sceneCount; ++i) {
        const double start = preRoll + double(sceneSwitchTimes[i - 1]);
        const double end = i == sceneCount - 1 ? std::numeric_limits<double>::infinity()
                                                 : preRoll + double(sceneSwitchTimes[i]);
        if (end > start) spans.push_back({start, end, sceneTypeTable[i]});
    }
    return spans;
}

const char* sceneName(SceneType type) {
    switch (type) {
    case SceneType::BootBanner: return "boot banner";
    case SceneType::BootLoading: return "loading";
    case SceneType::BootRasterBars: return "raster bars";
    case SceneType::Terrain: return "terrain";
    case SceneType::TitleSolid: return "title and solid";
    case SceneType::SphereSlogan: return "sphere lattice, \"DUBSTEP MY ASS\"";
    case SceneType::Fractal: return "fractal";
    case SceneType::BarLattice: return "bar lattice";
    case SceneType::Logo: return "logo";
    case SceneType::KickSlogan: return "\"TO KICK YOUR ASS\"";
    case SceneType::Credits: return "credits";
    case SceneType::Crash: return "crash";
    case SceneType::CrashEnd: return "crash, music stopped";
    case SceneType::TerrainSlogan: return "terrain, \"THE EVIL FORCES ARE BACK AGAIN\"";
    }
    return "unknown scene";
}

std::string scenesBetween(double from, double to) {
    std::string names;
    for (const SceneSpan& s : showScenes()) {
        if (s.end <= from || s.start >= to) continue;
        if (!names.empty()) names += ", then ";
        names += sceneName(s.type);
    }
    return names;
}
