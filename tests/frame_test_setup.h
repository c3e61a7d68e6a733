// The whole drawing pipeline on a headless Mesa context at 1024 x 768,
// with the timer and the music replaced by values the test sets, and a
// scene applied at a chosen moment.
#pragma once
#include <cstdint>
#include <vector>

#include "app/window.h"
#include "audio/music.h"
#include "director/demo_clock.h"
#include "director/scenes.h"
#include "director/show_start.h"
#include "director/warm_up.h"
#include "effects/star_mesh.h"
#include "gl/gl_api.h"
#include "gl/gpu_registry.h"
#include "gl/pipeline.h"
#include "gl_test_context.h"
#include "platform/services.h"

namespace frametest {

constexpr int width = 1024;
constexpr int height = 768;
constexpr int64_t ticksPerSecond = 1000000;
// demoTime units per timer second, as the clock derives them.
constexpr double demoTimePerSecond = 100.0 * double(3.1415927f) / 180.0;

inline int64_t ticks = 0;
inline double heardSeconds = -1.0;  // a failed query: the scene never advances

inline int64_t fakeFrequency() { return ticksPerSecond; }
inline int64_t fakeCount() { return ticks; }
inline void silentPlay() {}
inline double fakePosition() { return heardSeconds; }
inline void silentRelease() {}

inline void setTimerSeconds(double seconds) { ticks = static_cast<int64_t>(seconds * ticksPerSecond); }

// Once per process: the context, the layout and star mesh of window
// creation, and the pipeline; the music counts as playing so that the clock
// only follows the (failing) position.
inline bool startFrameTestPipeline(const char** error) {
    static bool started = false;
    static bool ok = false;
    if (started) return ok;
    started = true;
    counterSource = CounterSource{fakeFrequency, fakeCount};
    musicControl = MusicControl{noMusicControl.open, silentPlay, fakePosition, silentRelease};
    if (!openGlTestContext(width, height)) {
        *error = glTestContextError();
        return false;
    }
    screenLayout = computeScreenLayout(width, height);
    buildStarMesh(starSize);
    setTimerSeconds(0.0);
    if (!startPipeline()) {
        *error = "startPipeline failed";
        return false;
    }
    // As the pre-roll leaves it for the music's scenes.
    finishWarmUp();
    demoClock.musicStarted = true;
    while (glGetError() != GL_NO_ERROR) {
    }
    ok = true;
    return true;
}

// Applies `type` as the clock would at timer second `switchSeconds`, and
// sets the timer for a frame `ageSeconds` later.
inline void switchSceneAt(int type, double switchSeconds, double ageSeconds) {
    demoClock.demoTime = static_cast<float>(switchSeconds * demoTimePerSecond);
    switchScene(type);
    setTimerSeconds(switchSeconds + ageSeconds);
}

// RGBA rows of the bound framebuffer, bottom row first.
struct Pixels {
    std::vector<uint8_t> rgba;
    // x, y in pixels from the top left, as the layers place things.
    const uint8_t* at(int x, int y) const { return &rgba[(static_cast<size_t>(height - 1 - y) * width + x) * 4]; }
};

inline Pixels readBound() {
    Pixels p;
    p.rgba.resize(static_cast<size_t>(width) * height * 4);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, p.rgba.data());
    return p;
}

inline Pixels readTarget(const RenderTarget* target) {
    target->bind();
    Pixels p = readBound();
    target->unbind();
    return p;
}

}  // namespace frametest
