// Scene settings per type, envelope triggers and falls, texts, layout, keys.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>

#include "app/app.h"
#include "app/window.h"
#include "audio/music.h"
#include "director/demo_clock.h"
#include "director/envelopes.h"
#include "director/scenes.h"
#include "director/statistics_overlay.h"
#include "effects/texts.h"
#include "gl/gl_api.h"
#include "gl_test_context.h"
#include "platform/keys.h"

namespace {
// Counts calls to countRelease; SetUp zeroes it, so each test, and each table row that calls SetUp
// again, starts from zero.
int releaseCalls = 0;
void noPlay() {}
double noPosition() { return -1.0; }
void countRelease() { ++releaseCalls; }

// Puts the globals that switchScene reads and writes back to known values before each test, with
// the screen at 1024 by 768.
class SceneTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Keeps noMusicControl's open hook but swaps play, position and release for stubs, the
        // last one counted; TearDown puts streamMusicControl back so later tests get the real
        // hooks.
        musicControl = {noMusicControl.open, noPlay, noPosition, countRelease};
        releaseCalls = 0;
        demoClock = DemoClock{};
        envelopeA = envelopeB = envelopeC = flashEnvelope = Envelope{};
        screenWidth = 1024;
        screenHeight = 768;
        // The layout must match screenWidth and screenHeight, since tests compare values taken
        // from both.
        screenLayout = computeScreenLayout(1024, 768);
        sceneSettings = SceneSettings{};
    }
    void TearDown() override { musicControl = streamMusicControl; }
};

// One row per scene type: what switchScene must leave after the switch.
struct Expected {
    int type;
    const char* layers;  // the switches that are on, in a fixed order
    const char* text;
    bool newStartTime;
    const char* envelopes;  // which of A, B, C, F are started
};

// Joins the names of the switches that are on with single spaces, in a fixed order, so a row's
// string compares exactly; consoleOn and rasterBarsOn alone give "console bars".
std::string layersOn(const SceneSettings& s) {
    std::string r;
    auto add = [&](bool on, const char* name) {
        if (on) r += std::string(r.empty() ? "" : " ") + name;
    };
    add(s.consoleOn, "console");
    add(s.consoleTextOn, "consoleText");
    add(s.rasterBarsOn, "bars");
    add(s.crashOn, "crash");
    add(s.sloganOn, "slogan");
    add(s.starOn, "star");
    add(s.solidOn, "solid");
    add(s.copperOn, "copper");
    add(s.terrainOn, "terrain");
    add(s.sphereLatticeOn, "spheres");
    add(s.fractalOn, "fractal");
    add(s.barLatticeOn, "bars3d");
    add(s.titlePictureOn, "title");
    add(s.logoPictureOn, "logo");
    add(s.emblemPictureOn, "emblem");
    return r;
}

// Letters of the active envelopes, always in the order A, B, C, F.
std::string started() {
    std::string r;
    if (envelopeA.active) r += "A";
    if (envelopeB.active) r += "B";
    if (envelopeC.active) r += "C";
    if (flashEnvelope.active) r += "F";
    return r;
}

// The start time of -99 and the text "\rKEPT@" are markers: a row that keeps them shows that
// switchScene left that field alone.
TEST_F(SceneTest, EveryTypeAppliesItsSettingsAndTriggers) {
    const Expected table[] = {
        {0, "console consoleText", bannerText, true, ""},
        {1, "console consoleText", loadingText, false, ""},
        {2, "console consoleText bars", loadingText, false, ""},
        {3, "terrain", nullptr, true, "B"},
        {4, "star solid title", nullptr, true, "BCF"},
        {5, "slogan star copper spheres", dubstepSlogan, true, "BCF"},
        {6, "star fractal", nullptr, true, "BCF"},
        {7, "star bars3d", nullptr, true, "BCF"},
        {8, "star logo", nullptr, true, "BCF"},
        {9, "slogan star copper", kickSlogan, true, ""},
        {10, "slogan star emblem", creditsSlogan, true, "BCF"},
        {11, "crash", crashText, true, "A"},
        {12, "crash", crashText, false, ""},
        {13, "slogan copper terrain", evilSlogan, false, ""},
        {14, "star", nullptr, false, ""},
    };
    for (const Expected& e : table) {
        SCOPED_TRACE(e.type);
        SetUp();
        sceneSettings.sceneStartTime = -99.0f;
        sceneSettings.currentText = "\rKEPT@";
        // Every switch starts from the defaults, whatever was on before.
        sceneSettings.consoleOn = sceneSettings.titlePictureOn = sceneSettings.starOn = true;
        // Star off beforehand, so the rows that list "star" show that the switch turned it on.
        sceneSettings.starOn = false;
        demoClock.demoTime = 10.0f;
        switchScene(e.type);
        EXPECT_EQ(sceneSettings.currentSceneType, e.type);
        EXPECT_EQ(layersOn(sceneSettings), e.layers);
        EXPECT_STREQ(sceneSettings.currentText, e.text ? e.text : "\rKEPT@");
        // Types 4 and 10 expect a start of 6.0 with the clock at 10.0; every other type that sets
        // a start takes the clock's time.
        float start = e.type == 4 || e.type == 10 ? 6.0f : 10.0f;
        EXPECT_EQ(sceneSettings.sceneStartTime, e.newStartTime ? start : -99.0f);
        EXPECT_EQ(started(), e.envelopes);
        // Types 0 to 2 clear to the console's colour (red 0.21875, blue 0.25); all later types
        // clear to black.
        bool console = e.type <= 2;
        EXPECT_EQ(sceneSettings.clearColour[0], console ? 0.21875f : 0.0f);
        EXPECT_EQ(sceneSettings.clearColour[2], console ? 0.25f : 0.0f);
        // Only type 12 calls the release hook.
        EXPECT_EQ(releaseCalls, e.type == 12 ? 1 : 0);
        // The measured length follows currentText even when the text is kept, so switchScene
        // measures the text on every switch.
        EXPECT_EQ(textMetrics.length, static_cast<int>(std::strlen(sceneSettings.currentText)));
    }
}

// The first 14 entries of sceneTypeTable, in the order they are played; type 14 is not among them.
TEST(SceneTable, TheShowsSequenceOfTypes) {
    const int expected[14] = {0, 1, 2, 3, 13, 9, 4, 8, 7, 5, 6, 10, 11, 12};
    for (int i = 0; i < 14; ++i) EXPECT_EQ(static_cast<int>(sceneTypeTable[i]), expected[i]) << "entry " << i;
}

TEST_F(SceneTest, BeatTriggerRatesAndFog) {
    switchScene(3);
    EXPECT_EQ(envelopeB.rate, 0.125f);
    switchScene(4);
    EXPECT_EQ(envelopeB.rate, 1.0f);  // restarted with the beat's rate
    EXPECT_EQ(envelopeC.rate, 2.5f);
    EXPECT_EQ(sceneSettings.fogStart, 24.0f);
    EXPECT_EQ(sceneSettings.fogEnd, 32.0f);
    EXPECT_EQ(sceneSettings.fogColour[2], 0.4f);
    switchScene(11);
    EXPECT_EQ(envelopeA.rate, 0.125f);
}

// consoleLeft is half of screenWidth less 408 for types 1 and 2, less 352 for 11 and 12, and 0 for
// type 0.
TEST_F(SceneTest, ConsoleLeftFollowsTheWidthAtSwitchTime) {
    switchScene(0);
    EXPECT_EQ(sceneSettings.consoleLeft, 0);
    switchScene(1);
    EXPECT_EQ(sceneSettings.consoleLeft, 512 - 408);
    switchScene(11);
    EXPECT_EQ(sceneSettings.consoleLeft, 512 - 352);
    // Only screenWidth changes, not screenLayout; 801 halves to 400 in integer division, so the
    // left edge comes out at -8.
    screenWidth = 801;  // a resize after window creation
    switchScene(2);
    EXPECT_EQ(sceneSettings.consoleLeft, 400 - 408);
    switchScene(12);
    EXPECT_EQ(sceneSettings.consoleLeft, 400 - 352);
}

// The second switch to type 12 finds the music already released and does not call the hook again.
TEST_F(SceneTest, FinalSceneStopsTheMusicOnce) {
    demoClock.musicStarted = true;
    switchScene(12);
    EXPECT_FALSE(demoClock.musicStarted);
    EXPECT_TRUE(demoClock.musicReleased);
    switchScene(12);
    EXPECT_EQ(releaseCalls, 1);
}

// The value is 1 - sin((time - start) * rate): at 1.2 s with start 1.0 and rate 2.5 that is 1 -
// sin(0.5), about 0.521.
TEST_F(SceneTest, EnvelopeFallsAndRestsAtZero) {
    demoClock.demoTime = 1.0f;
    startEnvelopeC(2.5f);
    updateEnvelopes();
    EXPECT_EQ(envelopeC.value, 1.0f);  // the trigger frame shows 1.0
    demoClock.demoTime = 1.2f;
    updateEnvelopes();
    EXPECT_NEAR(envelopeC.value, 1.0f - std::sin(0.2f * 2.5f), 1e-6);
    EXPECT_EQ(envelopeA.value, 0.0f);  // never triggered
}

// At a phase of exactly pi/2 the value is about 0 and the envelope stays active; the next update,
// at a phase past pi/2 (1.6), turns it off and leaves the value at exactly 0.
TEST_F(SceneTest, EnvelopeAtExactlyHalfPiRunsOneMoreFrame) {
    demoClock.demoTime = 0.0f;
    startEnvelopeB(1.0f);
    demoClock.demoTime = 1.5707964f;  // phase exactly pi/2 as a float
    updateEnvelopes();
    EXPECT_TRUE(envelopeB.active);
    EXPECT_NEAR(envelopeB.value, 0.0f, 1e-6);
    demoClock.demoTime = 1.6f;
    updateEnvelopes();
    EXPECT_FALSE(envelopeB.active);
    EXPECT_EQ(envelopeB.value, 0.0f);
}

// 0.25 s at rate 2 gives a phase of 0.5, so the value is 1 - sin(0.5).
TEST_F(SceneTest, FlashRunsAtRateTwo) {
    demoClock.demoTime = 3.0f;
    startFlash();
    demoClock.demoTime = 3.25f;
    updateEnvelopes();
    EXPECT_NEAR(flashEnvelope.value, 1.0f - std::sin(0.5f), 1e-6);
}

// Reads the GL state back, so it needs a real context; the fog set by type 4 stays in place when
// type 0 sets only the clear colour.
TEST_F(SceneTest, FogAndClearColourReachGlOnEverySwitch) {
    ASSERT_TRUE(openGlTestContext(64, 48)) << glTestContextError();
    screenWidth = 1024;
    switchScene(4);
    float value[4];
    glGetFloatv(GL_FOG_START, value);
    EXPECT_EQ(value[0], 24.0f);
    glGetFloatv(GL_FOG_END, value);
    EXPECT_EQ(value[0], 32.0f);
    glGetFloatv(GL_FOG_COLOR, value);
    EXPECT_FLOAT_EQ(value[2], 0.4f);
    switchScene(0);  // fog kept, clear colour the console's
    glGetFloatv(GL_FOG_START, value);
    EXPECT_EQ(value[0], 24.0f);
    glGetFloatv(GL_COLOR_CLEAR_VALUE, value);
    EXPECT_FLOAT_EQ(value[0], 0.21875f);
    EXPECT_FLOAT_EQ(value[1], 0.1875f);
    EXPECT_FLOAT_EQ(value[2], 0.25f);
    EXPECT_FLOAT_EQ(value[3], 1.0f);
}

// Every text starts with '\r'; its length, line breaks and longest line come from measureText's
// textMetrics.
TEST(Texts, LengthsAndShapes) {
    struct Case {
        const char* text;
        int length, lineBreaks, longestLine;
    };
    const Case cases[] = {
        {bannerText, 73, 4, 37},     {loadingText, 297, 9, 44}, {evilSlogan, 32, 2, 15},
        {kickSlogan, 18, 2, 9},      {dubstepSlogan, 19, 2, 9}, {creditsSlogan, 16, 1, 15},
        {crashText, 86, 6, 42},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        measureText(c.text);
        EXPECT_EQ(textMetrics.length, c.length);
        EXPECT_EQ(textMetrics.lineBreaks, c.lineBreaks);
        EXPECT_EQ(textMetrics.longestLine, c.longestLine);
        EXPECT_EQ(c.text[0], '\r');
    }
    EXPECT_NE(std::strchr(bannerText, '\xA9'), nullptr);
    EXPECT_NE(std::strstr(loadingText, "\r\rLoading and decrunching...\r@"), nullptr);
    // The six lines of text art have their fixed lengths.
    const int artLengths[] = {44, 44, 43, 42, 44, 44};
    // Starts after the leading '\r' and walks the lines one by one, each ending at the next '\r'.
    const char* line = loadingText + 1;
    for (int length : artLengths) {
        const char* end = std::strchr(line, '\r');
        EXPECT_EQ(end - line, length);
        line = end + 1;
    }
    const int bannerLengths[] = {37, 20, 11};
    // The first three banner lines, measured the same way.
    line = bannerText + 1;
    for (int length : bannerLengths) {
        const char* end = std::strchr(line, '\r');
        EXPECT_EQ(end - line, length);
        line = end + 1;
    }
}

// Here starX is width - 46 and starY is height - 46: 800 gives 754, 1024 gives 974, 1280 gives
// 1226; 600 gives 554 and 768 gives 718.
TEST(Layout, ValuesAtTheTwoCommonSizes) {
    ScreenLayout a = computeScreenLayout(800, 600);
    EXPECT_EQ(a.starX, 754);
    EXPECT_EQ(a.starY, 554);
    EXPECT_EQ(a.rasterBarHeight, 6);
    EXPECT_EQ(a.pictureSize, 555);
    EXPECT_EQ(a.pictureX, 122);  // 122.5 rounds to even
    EXPECT_EQ(a.pictureY, 22);
    ScreenLayout b = computeScreenLayout(1024, 768);
    EXPECT_EQ(b.starX, 974);
    EXPECT_EQ(b.starY, 718);
    EXPECT_EQ(b.rasterBarHeight, 8);
    EXPECT_EQ(b.pictureSize, 710);
    EXPECT_EQ(b.pictureX, 157);
    EXPECT_EQ(b.pictureY, 29);
    EXPECT_EQ(b.consoleAdvance, 16);
    EXPECT_EQ(b.consoleBorder, 32);
    const int label[8] = {164, 68, 164, 36, 36, 36, 36, 68};
    EXPECT_EQ(std::memcmp(b.labelQuad, label, sizeof label), 0);
    EXPECT_EQ(computeScreenLayout(1280, 1024).starX, 1226);
}

// Letters map to their upper-case code and digits to themselves; F0 and unknown names give -1.
TEST(Keys, VirtualKeyCodes) {
    EXPECT_EQ(virtualKeyFromName("Escape"), 27);
    EXPECT_EQ(virtualKeyFromName("Enter"), 13);
    EXPECT_EQ(virtualKeyFromName("F1"), 112);
    EXPECT_EQ(virtualKeyFromName("F12"), 123);
    EXPECT_EQ(virtualKeyFromName("a"), 'A');
    EXPECT_EQ(virtualKeyFromName("7"), '7');
    EXPECT_EQ(virtualKeyFromName("F0"), -1);
    EXPECT_EQ(virtualKeyFromName("Nope"), -1);
}

// Works on globals with no fixture, so it sets what it reads and clears keyDown[27] at the end.
TEST(Keys, F1TogglesAndEnterResetsAndFlashes) {
    showStatistics = false;
    // A handled key is cleared, so the second call finds F1 up and the statistics stay on.
    keyDown[112] = 1;
    handleKeys();
    EXPECT_TRUE(showStatistics);
    EXPECT_EQ(keyDown[112], 0);
    handleKeys();  // a flag, not a count
    EXPECT_TRUE(showStatistics);
    demoClock.frameCount = 99;
    demoClock.fpsMin = 3.0f;
    demoClock.demoTime = 7.0f;
    flashEnvelope = Envelope{};
    // Enter sets the frame count to 0 and fpsMin to 32768, and starts the flash at the clock's
    // 7.0.
    keyDown[13] = 1;
    keyDown[27] = 1;
    handleKeys();
    EXPECT_EQ(demoClock.frameCount, 0);
    EXPECT_EQ(demoClock.fpsMin, 32768.0f);
    EXPECT_TRUE(flashEnvelope.active);
    EXPECT_EQ(flashEnvelope.start, 7.0f);
    EXPECT_EQ(keyDown[13], 0);
    EXPECT_EQ(keyDown[27], 1);  // Escape is left for the loop
    keyDown[27] = 0;
}
}  // namespace
