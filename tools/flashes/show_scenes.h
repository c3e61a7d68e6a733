// The show's scenes in show time, from the director's own table: the
// pre-roll's three boot scenes, then each entry of the scene table from its
// switch time in the music, which starts when the pre-roll ends.
#pragma once
#include <string>
#include <vector>

#include "director/scenes.h"

struct SceneSpan {
    double start = 0.0, end = 0.0;  // show seconds; the last span never ends
    SceneType type = SceneType::BootBanner;
};

std::vector<SceneSpan> showScenes();

// "raster bars", "terrain", ...: the names the README's gallery uses.
const char* sceneName(SceneType type);

// The scenes that show time [from, to) touches, in order ("raster bars,
// then terrain").
std::string scenesBetween(double from, double to);
