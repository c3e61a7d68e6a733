// The demo clock: frame statistics, the animation clock `demoTime`, the
// four-second pre-roll and the scene index that follows the music's bars.
#pragma once
#include <cstdint>

#include "director/scenes.h"

struct DemoClock {
    int32_t frameCount = 0;
    float timerSeconds = 0.0f;
    float previousTimerSeconds = 0.0f;
    float demoTime = 0.0f;
    float fps = 0.0f;
    float fpsSum = 0.0f;
    float fpsAverage = 0.0f;
    float fpsMin = 32768.0f;
    float fpsMax = 0.0f;
    bool musicStarted = false;
    float musicTime = 0.0f;
    float musicLength = 0.0f;
    int32_t bar = 0;
    int32_t step = 0;
    int32_t loopCount = -1;
    int32_t sceneIndex = 0;
    // Set once the final scene (or shutdown) has released the stream; from
    // then on the clock makes no call on it, keeps the last position and
    // moves the scene index no more.
    bool musicReleased = false;
};
extern DemoClock demoClock;

constexpr float preRoll = 4.0f;
constexpr float barLength = 3.4285f;
constexpr float stepLength = barLength / 64.0f;
constexpr float sceneShift = 0.125f;
constexpr float fpsCeiling = 1000.0f;
constexpr float fpsMinStart = 32768.0f;

extern const float sceneBars[sceneCount];
extern float sceneSwitchTimes[sceneCount];

// Entry i is where entry i + 1 of the scene table begins, in music seconds.
void fillSceneSwitchTimes();

// The first action of every frame.
void clockStep();

// Enter: the frame statistics start afresh.
void resetStatistics();
