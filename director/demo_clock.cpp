#include "director/demo_clock.h"

#include <cmath>

#include "audio/music.h"
#include "director/scenes.h"
#include "director/warm_up.h"
#include "timing/frame_timer.h"

DemoClock demoClock;

const float sceneBars[sceneCount] = {
    0.0f, 0.0f, 0.0f, 2.0f,
    1.0f - 2.0f * sceneShift, 2.0f * sceneShift,
    2.0f, 2.0f, 2.0f, 2.0f, 4.0f,
    1.0f - 2.0f * sceneShift, 1.0f, 4.0f,
};
float sceneSwitchTimes[sceneCount];

void fillSceneSwitchTimes() {
    for (int i = 0; i < sceneCount; ++i) {
        float previous = i == 0 ? 0.0f : sceneSwitchTimes[i - 1];
        sceneSwitchTimes[i] = previous + sceneBars[i] * barLength;
    }
}

void resetStatistics() {
    demoClock.fpsSum = 0.0f;
    demoClock.fpsMin = fpsMinStart;
    demoClock.fpsMax = 0.0f;
    demoClock.frameCount = 0;
}

// pi as the float 3.1415927, widened: demoTime runs 100 degrees per second.
static constexpr double demoTimePerSecond = 100.0 * double(3.1415927f) / 180.0;

static void updateStatistics() {
    DemoClock& c = demoClock;
    c.frameCount += 1;
    frameTimer->update();
    c.previousTimerSeconds = c.timerSeconds;
    c.timerSeconds = frameTimer->totalSeconds();
    c.demoTime = static_cast<float>(double(c.timerSeconds) * demoTimePerSecond);

    // The interval is a float difference; only the quotient is taken in double.
    const float interval = c.timerSeconds - c.previousTimerSeconds;
    c.fps = static_cast<float>(1.0 / double(interval));
    if (!(c.fps >= 0.0f)) c.fps = 0.0f;  // negative or not a number
    if (c.fps > fpsCeiling) c.fps = 0.0f;

    c.fpsSum += c.fps;
    c.fpsAverage = static_cast<float>(double(c.fpsSum) / double(c.frameCount));
    if (c.fps < c.fpsMin) c.fpsMin = c.fps;
    if (c.fps > c.fpsMax) c.fpsMax = c.fps;
}

static void followMusic() {
    DemoClock& c = demoClock;
    if (!c.musicReleased) c.musicTime = static_cast<float>(musicControl.positionSeconds());
    // Without a stream there is no position to follow: the final scene stays,
    // even when the kept last position lies beyond the last switch time.
    if (!c.musicReleased && c.sceneIndex < sceneCount && c.musicTime >= sceneSwitchTimes[c.sceneIndex]) {
        c.sceneIndex += 1;
        if (c.sceneIndex > sceneCount - 1) c.sceneIndex = 3;
        switchScene(sceneTypeTable[c.sceneIndex]);
    }
    c.bar = static_cast<int32_t>(std::floor(double(c.musicTime) / double(barLength)));
    // The time into the bar is a float; only the divisions are taken in double.
    const float intoBar = c.musicTime - static_cast<float>(c.bar) * barLength;
    c.step = static_cast<int32_t>(std::floor(double(intoBar) / double(stepLength)));
}

static void runPreRoll() {
    DemoClock& c = demoClock;
    constexpr SceneType loading = SceneType::BootLoading, rasterBars = SceneType::BootRasterBars;
    if (c.timerSeconds >= preRoll / 4 && sceneSettings.currentSceneType < int(loading)) switchScene(loading);
    if (c.timerSeconds >= preRoll / 2 && sceneSettings.currentSceneType < int(rasterBars)) switchScene(rasterBars);
    if (c.timerSeconds >= preRoll) {
        // Whatever the warm-up has left is done before the music starts, so
        // that no scene of the music pays for its programs' first use.
        finishWarmUp();
        // After the final scene the request is only counted.
        if (!c.musicReleased) musicControl.play();
        c.musicStarted = true;
        c.loopCount += 1;
    }
}

void clockStep() {
    updateStatistics();
    if (demoClock.musicStarted) {
        followMusic();
    } else {
        runPreRoll();
    }
}
