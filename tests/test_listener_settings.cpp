// The listener's picture delay and the sync log, around a music control that
// reports what the test sets.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "audio/listener_settings.h"
#include "audio/music.h"

namespace {

// Position in seconds the fake hands back as heard; each test sets it just before asking the
// installed control.
double reported = 0.0;
// Counts calls of the fake's release; SetUp zeroes it so a test can expect exactly one.
int released = 0;

// Its third function answers the position from `reported` and its fourth counts releases;
// comparing the installed positionSeconds with this one's tells whether applyListenerSettings
// wrapped the control.
const MusicControl fakeControl{
    [] { return 60.0; },
    [] {},
    [] { return reported; },
    [] { ++released; },
};

struct ListenerSettings : testing::Test {
    void SetUp() override {
        // Each test starts from the bare fake, so a wrapper left by an earlier test never ends up
        // under a new one.
        musicControl = fakeControl;
        released = 0;
    }
    // The wrapper is left behind; the next test installs the fake again and
    // a wrapping test wraps that anew.
    void TearDown() override { musicControl = noMusicControl; }
};

// Accepted range is -1000 to 1000 milliseconds inclusive; a leading space and exponent notation
// parse, while trailing text, an inner space, nan, inf and an overflowing 1e999 give no value.
TEST(PictureDelay, ParsesMillisecondsWithinASecond) {
    struct Case {
        const char* text;
        std::optional<double> milliseconds;
    } cases[] = {
        {"0", 0.0},          {"40", 40.0},       {"-12.5", -12.5},  {"1000", 1000.0},
        {"-1000", -1000.0},  {"1000.5", {}},     {"-1001", {}},     {"", {}},
        {"40ms", {}},        {" 40", 40.0},      {"nan", {}},       {"inf", {}},
        {"1e2", 100.0},      {"1e999", {}},      {"abc", {}},       {"4 0", {}},
    };
    for (const Case& c : cases) EXPECT_EQ(parsePictureDelay(c.text), c.milliseconds) << '"' << c.text << '"';
    EXPECT_EQ(parsePictureDelay(nullptr), std::nullopt);
}

TEST_F(ListenerSettings, NothingSetLeavesTheControlAlone) {
    std::string error;
    // A zero delay with no log path returns true without replacing positionSeconds.
    ASSERT_TRUE(applyListenerSettings(0.0, "", error));
    EXPECT_EQ(musicControl.positionSeconds, fakeControl.positionSeconds);
}

TEST_F(ListenerSettings, DelayMovesThePositionButNeverMakesItLookFailed) {
    std::string error;
    // 40 ms ahead: heard 10.0 is seen at 10.040 and 0.0 at 0.040, but -1.0 passes through
    // untouched so a failed read stays recognisable.
    ASSERT_TRUE(applyListenerSettings(0.040, "", error));
    struct Case {
        double heard, seen;
    } cases[] = {{10.0, 10.040}, {0.0, 0.040}, {-1.0, -1.0}};
    for (const Case& c : cases) {
        reported = c.heard;
        EXPECT_DOUBLE_EQ(musicControl.positionSeconds(), c.seen) << c.heard;
    }
    ASSERT_TRUE(applyListenerSettings(-0.100, "", error));  // applied again: replaced, not stacked
    reported = 0.05;
    // 0.05 - 0.100 would be -0.05 and look like a failure, so it is held at 0.0.
    EXPECT_DOUBLE_EQ(musicControl.positionSeconds(), 0.0);
    reported = 10.0;
    // 10.0 gives 9.9, not 9.94, so the earlier 40 ms was dropped rather than added to.
    EXPECT_DOUBLE_EQ(musicControl.positionSeconds(), 9.9);
    musicControl.release();
    EXPECT_EQ(released, 1);
}

TEST_F(ListenerSettings, SyncLogHoldsEveryReadWithTheWallClock) {
    const std::string path = testing::TempDir() + "cinderveil-sync-log.txt";
    std::string error;
    // A 0.5 s delay keeps a logged 1.75 distinguishable from the heard 1.25 read back below.
    ASSERT_TRUE(applyListenerSettings(0.5, path, error)) << error;
    musicControl.play();
    reported = 1.25;
    musicControl.positionSeconds();
    reported = -1.0;
    musicControl.positionSeconds();
    musicControl.release();

    std::ifstream log(path);
    std::string event;
    double wall = 0, previousWall = 0, position = 0;
    log >> event >> wall;
    EXPECT_EQ(event, "play");
    EXPECT_GT(wall, 1.7e9);  // seconds since 1970, not since boot
    previousWall = wall;
    for (double expected : {1.25, -1.0}) {  // the heard position, before the delay
        log >> event >> wall >> position;
        EXPECT_EQ(event, "position");
        EXPECT_GE(wall, previousWall);
        EXPECT_DOUBLE_EQ(position, expected);
        previousWall = wall;
    }
    log >> event >> wall;
    EXPECT_EQ(event, "release");
    std::filesystem::remove(path);
}

TEST_F(ListenerSettings, AnUnwritableLogIsRefusedWithItsReason) {
    std::string error;
    // The folder does not exist, so the log cannot open; the call returns false, names the path in
    // error and leaves the fake installed.
    EXPECT_FALSE(applyListenerSettings(0.0, "/nonexistent-folder/sync.log", error));
    EXPECT_NE(error.find("/nonexistent-folder/sync.log"), std::string::npos) << error;
    EXPECT_EQ(musicControl.positionSeconds, fakeControl.positionSeconds);
}

} // namespace
