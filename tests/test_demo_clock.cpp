// The demo clock driven through a replaceable counter and music position:
// switch times, pre-roll, scene advance, statistics, the end of the music.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>

#include "app/window.h"
#include "audio/music.h"
#include "director/demo_clock.h"
#include "director/envelopes.h"
#include "director/scenes.h"
#include "platform/services.h"
#include "test_platform.h"
#include "timing/frame_timer.h"

namespace {
int64_t fakeCount = 0;
int64_t fakeFrequency() { return 1'000'000; }
int64_t readFakeCount() { return fakeCount; }

int playCalls = 0, positionCalls = 0, releaseCalls = 0;
double fakePosition = 0.0;
bool streamReleased = false;
int callsAfterRelease = 0;
void fakePlay() {
    ++playCalls;
    if (streamReleased) ++callsAfterRelease;
}
double fakePositionSeconds() {
    ++positionCalls;
    if (streamReleased) ++callsAfterRelease;
    return fakePosition;
}
void fakeRelease() {
    ++releaseCalls;
    if (streamReleased) ++callsAfterRelease;
    streamReleased = true;
}

class DemoClockTest : public ::testing::Test {
protected:
    void SetUp() override {
        counterSource = {fakeFrequency, readFakeCount};
        musicControl = {noMusicControl.open, fakePlay, fakePositionSeconds, fakeRelease};
        fakeCount = 0;
        fakePosition = 0.0;
        playCalls = positionCalls = releaseCalls = callsAfterRelease = 0;
        streamReleased = false;
        demoClock = DemoClock{};
        envelopeA = envelopeB = envelopeC = flashEnvelope = Envelope{};
        screenWidth = 1024;
        screenHeight = 768;
        screenLayout = computeScreenLayout(1024, 768);
        delete frameTimer;
        frameTimer = new FrameTimer;
        fillSceneSwitchTimes();
        switchScene(sceneTypeTable[0]);
    }
    void TearDown() override {
        installTestPlatform();
        musicControl = streamMusicControl;
    }
    // One frame at the given timer second.
    void frameAt(double seconds) {
        fakeCount = static_cast<int64_t>(std::llround(seconds * 1e6));
        clockStep();
        updateEnvelopes();
    }
    // Runs the pre-roll so that the music is requested, then the three
    // music frames that pass entries 1 and 2 again and reach entry 3.
    void startMusic() {
        frameAt(4.0);
        ASSERT_TRUE(demoClock.musicStarted);
        for (double t : {4.02, 4.04, 4.06}) {
            fakePosition = t - 4.0;
            frameAt(t);
        }
    }
};

TEST_F(DemoClockTest, SwitchTimesMatchTheTableBitForBit) {
    // The single-precision sums, and how the table prints them.
    const float expected[14] = {
        0x0.0p+0f,         0x0.0p+0f,         0x0.0p+0f,         0x1.b6d916p+2f, 0x1.2db540p+3f,
        0x1.4922d2p+3f,    0x1.1247aep+4f,    0x1.7ffdf4p+4f,    0x1.edb43ap+4f, 0x1.2db540p+5f,
        0x1.9b6b86p+5f,    0x1.affdb4p+5f,    0x1.cb6b46p+5f,    0x1.1c90c6p+6f};
    const char* printed[14] = {"0",       "0",       "0",       "6.857",    "9.428375",
                               "10.2855", "17.1425", "23.9995", "30.8565",  "37.7135",
                               "51.4275", "53.99888", "57.42738", "71.14138"};
    for (int i = 0; i < 14; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(std::memcmp(&sceneSwitchTimes[i], &expected[i], sizeof(float)), 0)
            << sceneSwitchTimes[i] << " vs " << expected[i];
        char text[32];
        std::snprintf(text, sizeof text, "%.7g", sceneSwitchTimes[i]);
        EXPECT_STREQ(text, printed[i]);
    }
    EXPECT_EQ(stepLength, 0.05357031f);
}

TEST_F(DemoClockTest, BarAndStepFollowTheMusic) {
    // The time into the bar is a float difference of a float product; only
    // the divisions are taken in double. The second and third positions are
    // where doing it all in double would give step 6 and step 35.
    struct Case {
        float musicTime;
        int bar, step;
    };
    const Case cases[] = {
        {10.0f, 2, 58},
        {0x1.5522cp+3f, 3, 7},    // 10.6604919 s
        {0x1.67fe14p+4f, 6, 36},  // 22.4995308 s
        {0.0f, 0, 0},
        {barLength, 1, 0},
    };
    startMusic();
    double t = 10.0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.musicTime);
        fakePosition = c.musicTime;
        frameAt(t += 0.02);
        EXPECT_EQ(demoClock.musicTime, c.musicTime);
        EXPECT_EQ(demoClock.bar, c.bar);
        EXPECT_EQ(demoClock.step, c.step);
    }
}

TEST_F(DemoClockTest, DemoTimeRunsAHundredDegreesPerSecond) {
    frameAt(0.5);
    EXPECT_EQ(demoClock.demoTime, static_cast<float>(0.5 * 100.0 * double(3.1415927f) / 180.0));
    frameAt(10.0);
    EXPECT_NEAR(demoClock.demoTime, 17.453293f, 1e-5);
}

TEST_F(DemoClockTest, FpsDividesInDoubleAFloatInterval) {
    // After a long pause the interval is no longer exact in single
    // precision; the fps comes from that rounded float interval.
    struct Case {
        double previous, current;
        float fps;
    };
    const Case cases[] = {
        {0.5, 0.5625, 16.0f},
        {0.501, 7.023, 0x1.3a039cp-3f},  // all in double: 0x1.3a039ep-3
        {0.501, 7.024, 0x1.39f748p-3f},  // all in double: 0x1.39f74ap-3
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.current);
        SetUp();
        frameAt(c.previous);
        frameAt(c.current);
        EXPECT_EQ(demoClock.fps, c.fps);
    }
}

TEST_F(DemoClockTest, FpsIsClampedAndCountsTowardTheMinimum) {
    frameAt(0.1);  // 10 fps
    EXPECT_FLOAT_EQ(demoClock.fps, 10.0f);
    EXPECT_FLOAT_EQ(demoClock.fpsMin, 10.0f);
    EXPECT_FLOAT_EQ(demoClock.fpsMax, 10.0f);
    frameAt(0.1);  // a zero interval: infinity, above the ceiling
    EXPECT_EQ(demoClock.fps, 0.0f);
    EXPECT_EQ(demoClock.fpsMin, 0.0f);
    frameAt(0.05);  // backwards: negative
    EXPECT_EQ(demoClock.fps, 0.0f);
    frameAt(0.0505);  // 2000 fps: above the ceiling
    EXPECT_EQ(demoClock.fps, 0.0f);
    frameAt(0.0525);  // 500 fps stays
    EXPECT_NEAR(demoClock.fps, 500.0f, 0.1f);
    EXPECT_EQ(demoClock.frameCount, 5);
    EXPECT_FLOAT_EQ(demoClock.fpsAverage, demoClock.fpsSum / 5.0f);
}

TEST_F(DemoClockTest, FpsCeilingIsAThousand) {
    // The float interval decides: 0.501 - 0.5 in single precision is a hair
    // under a millisecond, so that frame is above the ceiling too.
    struct Case {
        double current;
        bool cleared;
    };
    const Case cases[] = {
        {0.5625, false},        // 16 fps
        {0.50101, false},       // about 990 fps
        {0.501, true},          // about 1000.01 fps
        {0.5009765625, true},   // about 1024 fps
        {0.5005, true},         // about 2000 fps
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.current);
        SetUp();
        frameAt(0.5);
        frameAt(c.current);
        const float interval = float(c.current) - 0.5f;
        if (c.cleared) {
            EXPECT_EQ(demoClock.fps, 0.0f);
        } else {
            EXPECT_EQ(demoClock.fps, static_cast<float>(1.0 / double(interval)));
        }
    }
}

TEST_F(DemoClockTest, StatisticsResetStartsAfresh) {
    frameAt(0.2);   // 5 fps: the minimum before the reset
    frameAt(0.21);  // 100 fps: the maximum before the reset
    const DemoClock before = demoClock;
    resetStatistics();
    EXPECT_EQ(demoClock.fpsSum, 0.0f);
    EXPECT_EQ(demoClock.fpsMin, 32768.0f);
    EXPECT_EQ(demoClock.fpsMax, 0.0f);
    EXPECT_EQ(demoClock.frameCount, 0);
    // Nothing else is touched.
    EXPECT_EQ(demoClock.fps, before.fps);
    EXPECT_EQ(demoClock.fpsAverage, before.fpsAverage);
    EXPECT_EQ(demoClock.timerSeconds, before.timerSeconds);
    EXPECT_EQ(demoClock.demoTime, before.demoTime);
    EXPECT_EQ(demoClock.sceneIndex, before.sceneIndex);

    frameAt(0.26);  // 20 fps, between the old minimum and maximum
    EXPECT_EQ(demoClock.frameCount, 1);
    EXPECT_FLOAT_EQ(demoClock.fps, 20.0f);
    EXPECT_EQ(demoClock.fpsSum, demoClock.fps);
    EXPECT_EQ(demoClock.fpsAverage, demoClock.fps);
    EXPECT_EQ(demoClock.fpsMin, demoClock.fps);
    EXPECT_EQ(demoClock.fpsMax, demoClock.fps);
}

TEST_F(DemoClockTest, PreRollAppliesBootScenesThenRequestsPlayback) {
    // Each mark from both sides: a millisecond before it nothing happens.
    struct Step {
        double seconds;
        int sceneType;
        bool musicStarted;
    };
    const Step steps[] = {
        {0.5, 0, false},   {0.999, 0, false}, {1.0, 1, false},  {1.999, 1, false},
        {2.0, 2, false},   {3.999, 2, false}, {4.0, 2, true},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.seconds);
        frameAt(step.seconds);
        EXPECT_EQ(sceneSettings.currentSceneType, step.sceneType);
        EXPECT_EQ(demoClock.musicStarted, step.musicStarted);
        EXPECT_EQ(demoClock.loopCount, step.musicStarted ? 0 : -1);
        EXPECT_EQ(playCalls, step.musicStarted ? 1 : 0);
    }
    EXPECT_EQ(positionCalls, 0);  // the position is read from the next frame on
}

TEST_F(DemoClockTest, SlowStartUpAppliesBothBootScenesInOneFrame) {
    frameAt(2.5);
    EXPECT_EQ(sceneSettings.currentSceneType, 2);
    EXPECT_FALSE(demoClock.musicStarted);
    SetUp();
    frameAt(5.0);
    EXPECT_EQ(sceneSettings.currentSceneType, 2);
    EXPECT_TRUE(demoClock.musicStarted);
}

TEST_F(DemoClockTest, MusicPassesOneEntryPerFrame) {
    frameAt(4.0);
    const int expectedTypes[] = {1, 2, 3};
    for (int i = 0; i < 3; ++i) {
        fakePosition = 0.0;
        frameAt(4.1 + i * 0.1);
        EXPECT_EQ(demoClock.sceneIndex, i + 1);
        EXPECT_EQ(sceneSettings.currentSceneType, expectedTypes[i]);
    }
    // Coming back from a long minimise: far into the music, one entry a frame.
    fakePosition = 40.0;
    for (int index = 4; index <= 10; ++index) {
        frameAt(50.0 + index);
        EXPECT_EQ(demoClock.sceneIndex, index);
        EXPECT_EQ(sceneSettings.currentSceneType, static_cast<int>(sceneTypeTable[index]));
    }
    frameAt(70.0);
    EXPECT_EQ(demoClock.sceneIndex, 10);  // 40 s is before entry 10's end
}

TEST_F(DemoClockTest, ExactSwitchTimeMovesTheIndex) {
    startMusic();
    fakePosition = sceneSwitchTimes[3];
    frameAt(12.0);
    EXPECT_EQ(demoClock.sceneIndex, 4);
    EXPECT_EQ(sceneSettings.currentSceneType, 13);
}

TEST_F(DemoClockTest, FinalSceneReleasesTheMusicAndNothingTouchesItAgain) {
    // The final scene reached just before the last switch time, and beyond
    // it (a longer track, caught up after a long minimise).
    for (double position : {71.0, 80.0}) {
        SCOPED_TRACE(position);
        SetUp();
        startMusic();
        double t = 10.0;
        fakePosition = position;
        while (demoClock.sceneIndex < 13) frameAt(t += 0.05);
        EXPECT_EQ(sceneSettings.currentSceneType, 12);
        EXPECT_FALSE(demoClock.musicStarted);
        EXPECT_EQ(releaseCalls, 1);
        int positionsBefore = positionCalls;
        // The clock passes the pre-roll branch once more, then runs without a stream.
        frameAt(t += 0.05);
        EXPECT_TRUE(demoClock.musicStarted);
        EXPECT_EQ(demoClock.loopCount, 1);
        EXPECT_EQ(sceneSettings.currentSceneType, 12);
        fakePosition = 500.0;
        for (int i = 0; i < 20; ++i) frameAt(t += 0.05);
        EXPECT_EQ(demoClock.sceneIndex, 13);
        EXPECT_EQ(sceneSettings.currentSceneType, 12);
        EXPECT_EQ(playCalls, 1);
        EXPECT_EQ(positionCalls, positionsBefore);
        EXPECT_EQ(callsAfterRelease, 0);
    }
}

TEST_F(DemoClockTest, FailedStreamKeepsTheRasterBars) {
    fakePosition = -1.0;  // every position query fails
    frameAt(4.0);
    for (int i = 0; i < 50; ++i) frameAt(4.1 + i * 0.1);
    EXPECT_EQ(demoClock.sceneIndex, 0);
    EXPECT_EQ(sceneSettings.currentSceneType, 2);
    EXPECT_TRUE(sceneSettings.rasterBarsOn);
    EXPECT_EQ(demoClock.bar, -1);
}
}  // namespace
