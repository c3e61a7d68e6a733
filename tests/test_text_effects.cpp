// Glyph walks of the console, crash and slogan texts, the raster bars and
// their generator, the console frame and crash box rectangles, and the
// statistics overlay's text and pen walk. No GL is needed.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <utility>
#include <vector>

#include "app/window.h"
#include "audio/music.h"
#include "director/demo_clock.h"
#include "director/envelopes.h"
#include "director/scenes.h"
#include "director/statistics_overlay.h"
#include "effects/console_frame.h"
#include "effects/raster_bars.h"
#include "effects/text_layers.h"
#include "effects/texts.h"

namespace {

void noPlay() {}
double noPosition() { return -1.0; }
void noRelease() {}

void setScreen(int width, int height) {
    screenWidth = width;
    screenHeight = height;
    screenLayout = computeScreenLayout(width, height);
}

// The console walk of the scene's text, from the scene's console column.
int sceneConsoleWalk(ConsoleGlyph* glyphs, int max) {
    const SceneSettings& s = sceneSettings;
    return layoutConsoleText(s.currentText, textMetrics.length, s.consoleLeft, glyphs, max);
}

// A scene applied on a screen of the given size, as the switcher leaves it.
class TextWalkTest : public ::testing::Test {
protected:
    void SetUp() override {
        musicControl = {noMusicControl.open, noPlay, noPosition, noRelease};
        demoClock = DemoClock{};
        sceneSettings = SceneSettings{};
        setScreen(1024, 768);
    }
    void TearDown() override { musicControl = streamMusicControl; }

    std::vector<ConsoleGlyph> consoleWalk(SceneType type) {
        switchScene(static_cast<int>(type));
        ConsoleGlyph glyphs[512];
        const int n = sceneConsoleWalk(glyphs, 512);
        return {glyphs, glyphs + n};
    }
    std::vector<ConsoleGlyph> crashWalk() {
        switchScene(SceneType::Crash);
        ConsoleGlyph glyphs[512];
        const SceneSettings& s = sceneSettings;
        const int n = layoutCrashText(s.currentText, textMetrics.length, s.consoleLeft, glyphs, 512);
        return {glyphs, glyphs + n};
    }
    static std::vector<SloganGlyph> sloganWalk(const char* text) {
        measureText(text);
        SloganGlyph glyphs[512];
        const int n = layoutSlogan(text, textMetrics, glyphs, 512);
        return {glyphs, glyphs + n};
    }
};

int visibleBytes(const char* text, bool lastIsPlaceholder) {
    int n = 0;
    const int length = static_cast<int>(std::string(text).size());
    for (int i = 0; i < length - (lastIsPlaceholder ? 1 : 0); ++i)
        if (static_cast<unsigned char>(text[i]) > 32) ++n;
    return n;
}

TEST_F(TextWalkTest, ConsoleBannerStartsCentred56From92DownWithWhiteSetCells) {
    const auto g = consoleWalk(SceneType::BootBanner);
    ASSERT_FALSE(g.empty());
    EXPECT_EQ(g[0].x, 56);
    EXPECT_EQ(g[0].y, 92);
    // 'C' (67): column 3, row 4 of the white 8 x 8 set.
    EXPECT_FLOAT_EQ(g[0].u0, 24.0f / 256);
    EXPECT_FLOAT_EQ(g[0].u1, 32.0f / 256);
    EXPECT_FLOAT_EQ(g[0].v0, 160.0f / 256);
    EXPECT_FLOAT_EQ(g[0].v1, 168.0f / 256);
    // Rows are 32 pixels apart; the copyright sign (169) is drawn from the Latin-1 cells.
    EXPECT_EQ(g[1].x, 72);
    std::set<int> rows;
    bool sawCopyright = false;
    for (const auto& glyph : g) {
        rows.insert(glyph.y);
        if (glyph.u0 == 9 * 8.0f / 256 && glyph.v0 == (128 + 10 * 8.0f) / 256) sawCopyright = true;
    }
    EXPECT_EQ(rows, (std::set<int>{92, 124, 156, 188}));
    EXPECT_TRUE(sawCopyright);
    // Every visible byte but the placeholder, plus the cursor that replaces it.
    EXPECT_EQ(static_cast<int>(g.size()), visibleBytes(bannerText, true) + 1);
}

TEST_F(TextWalkTest, ConsoleCursorSitsAtColumnOneBelowTheLoadingLine) {
    const auto g = consoleWalk(SceneType::BootLoading);
    ASSERT_FALSE(g.empty());
    const int left = sceneSettings.consoleLeft;
    const ConsoleGlyph& cursor = g.back();
    EXPECT_TRUE(cursor.cursor);
    EXPECT_EQ(cursor.x, 16 + 40 + left);
    EXPECT_EQ(cursor.y, 92 + 8 * 32);  // art rows 0 to 5, blank row 6, "Loading..." on row 7
    // Code 128: column 0, row 8 of the white set.
    EXPECT_FLOAT_EQ(cursor.u0, 0.0f);
    EXPECT_FLOAT_EQ(cursor.v0, 192.0f / 256);
    EXPECT_EQ(g[g.size() - 2].y, 92 + 7 * 32);  // the final '.' of "Loading and decrunching..."
    for (size_t i = 0; i + 1 < g.size(); ++i) EXPECT_FALSE(g[i].cursor);
}

TEST_F(TextWalkTest, ConsoleDropsLinesBelowAShortWindow) {
    // At 300 pixels the window's inside ends at 268: row 5 (y 252) is the last that fits.
    switchScene(SceneType::BootLoading);
    setScreen(1024, 300);
    ConsoleGlyph glyphs[512];
    const int n = sceneConsoleWalk(glyphs, 512);
    ASSERT_GT(n, 0);
    int lowest = 0;
    for (int i = 0; i < n; ++i) {
        EXPECT_FALSE(glyphs[i].cursor);
        lowest = std::max(lowest, glyphs[i].y);
    }
    EXPECT_EQ(lowest, 92 + 5 * 32);

    // One pixel more room keeps the same rows; the blank row 6 stops the walk
    // until the loading line fits at 320 + 16 + 32 = 368.
    setScreen(1024, 368);
    const int m = sceneConsoleWalk(glyphs, 512);
    EXPECT_EQ(glyphs[m - 1].y, 92 + 7 * 32);
    EXPECT_FALSE(glyphs[m - 1].cursor);
}

TEST_F(TextWalkTest, ConsoleWalkStopsAtTheGivenCapacity) {
    switchScene(SceneType::BootLoading);
    ConsoleGlyph glyphs[4];
    EXPECT_EQ(sceneConsoleWalk(glyphs, 4), 4);
}

TEST_F(TextWalkTest, CrashTextUsesRedCellsOn28PixelRowsWithoutStopOrCursor) {
    const auto g = crashWalk();
    const int left = sceneSettings.consoleLeft;
    EXPECT_EQ(left, 160);
    ASSERT_EQ(static_cast<int>(g.size()), visibleBytes(crashText, false));
    // "Software Failure." on row 3.
    EXPECT_EQ(g[0].x, 16 + left);
    EXPECT_EQ(g[0].y, 84);
    // 'S' (83): column 3, row 5 of the red set, to the right of the white one.
    EXPECT_FLOAT_EQ(g[0].u0, (128 + 24.0f) / 256);
    EXPECT_FLOAT_EQ(g[0].u1, (136 + 24.0f) / 256);
    EXPECT_FLOAT_EQ(g[0].v0, (128 + 40.0f) / 256);
    EXPECT_FLOAT_EQ(g[0].v1, (136 + 40.0f) / 256);
    // "    Guru Meditation ..." on row 5, after four spaces; its last '2' drawn as it is.
    int firstOfRow5 = -1;
    for (size_t i = 0; i < g.size(); ++i)
        if (g[i].y == 140) {
            firstOfRow5 = static_cast<int>(i);
            break;
        }
    ASSERT_GE(firstOfRow5, 0);
    EXPECT_EQ(g[firstOfRow5].x, 5 * 16 + left);
    EXPECT_FALSE(g.back().cursor);
    EXPECT_FLOAT_EQ(g.back().u0, (128 + 2 * 8.0f) / 256);  // '2' is 50: column 2, row 3
    EXPECT_FLOAT_EQ(g.back().v0, (128 + 3 * 8.0f) / 256);

    // A window too short for the console window still shows the whole message.
    setScreen(1024, 100);
    ConsoleGlyph glyphs[512];
    EXPECT_EQ(layoutCrashText(crashText, textMetrics.length, left, glyphs, 512), static_cast<int>(g.size()));
}

TEST_F(TextWalkTest, KickSloganLinesAtPlusAndMinusOneFromMinus6Point4) {
    const auto g = sloganWalk(kickSlogan);
    ASSERT_EQ(g.size(), 13u);  // "TOKICK" and "YOURASS"; the placeholder stays blank
    EXPECT_NEAR(g[0].x, -6.4f, 1e-5f);
    EXPECT_NEAR(g[0].y, 1.0f, 1e-6f);
    EXPECT_NEAR(g[1].x, -4.8f, 1e-5f);
    EXPECT_NEAR(g[2].x, -1.6f, 1e-5f);  // 'K' after the space
    EXPECT_NEAR(g[6].x, -6.4f, 1e-5f);  // 'Y'
    EXPECT_NEAR(g[6].y, -1.0f, 1e-6f);
    EXPECT_NEAR(g[12].x, -6.4f + 7 * 1.6f, 1e-5f);  // last 'S' at column 8
    // 'T' (84): the 9 x 10 cell at column 4, row 5, widened by half a texel each side.
    EXPECT_FLOAT_EQ(g[0].u0, (36 - 0.5f) / 256);
    EXPECT_FLOAT_EQ(g[0].u1, (36 + 9.5f) / 256);
    EXPECT_FLOAT_EQ(g[0].v0, 70.0f / 256);
    EXPECT_FLOAT_EQ(g[0].v1, 80.0f / 256);
}

TEST_F(TextWalkTest, CreditsSloganSitsOnTheOrigin) {
    const auto g = sloganWalk(creditsSlogan);
    ASSERT_EQ(g.size(), 11u);  // "DRAV", "KEL", "MADE"
    // Longest line 15 (with the leading space and the placeholder): column 1 at -11.2.
    EXPECT_NEAR(g[0].x, -11.2f + 1.6f, 1e-5f);  // 'D' after the leading space
    for (const auto& glyph : g) EXPECT_NEAR(glyph.y, 0.0f, 1e-6f);
}

TEST_F(TextWalkTest, DubstepSloganKeepsLeadingAndDoubleSpaces) {
    const auto g = sloganWalk(dubstepSlogan);
    ASSERT_EQ(g.size(), 12u);  // "DUBSTEP", "MY", "ASS"
    EXPECT_NEAR(g[0].x, -4.8f, 1e-5f);  // column 2 of lines starting at -6.4
    EXPECT_NEAR(g[7].x, -4.8f, 1e-5f);  // 'M'
    EXPECT_NEAR(g[8].x, -3.2f, 1e-5f);  // 'Y'
    EXPECT_NEAR(g[9].x, 1.6f, 1e-5f);   // 'A' two letters after 'Y'
    EXPECT_NEAR(g[9].y, -1.0f, 1e-6f);
}

TEST_F(TextWalkTest, SloganDrawsLowControlCodesAsGlyphsAndBreaksOnlyUpTo13) {
    const char text[] = "\rA\x0E" "B\x01" "C@";
    const auto g = sloganWalk(text);
    // Code 14 is a glyph; code 1 breaks the line like 13.
    ASSERT_EQ(g.size(), 4u);
    EXPECT_FLOAT_EQ(g[1].u0, (9 * 14 - 0.5f) / 256);
    EXPECT_GT(g[2].y, g[3].y);
}

TEST(RandomGenerator, KnownSequenceFromTheSeed) {
    randomState = randomSeed;
    EXPECT_EQ(nextRandom(0), 1187786881);
    EXPECT_EQ(nextRandom(0), -298111490);
    EXPECT_EQ(nextRandom(0), -1203517108);
    EXPECT_EQ(nextRandom(0), 1868325501);
    randomState = randomSeed;
    EXPECT_EQ(nextRandom(1), -143904639);
    // Only the lowest bit of the carry takes part.
    randomState = randomSeed;
    EXPECT_EQ(nextRandom(3), -143904639);
}

struct BarCase {
    int width, height, rows;
};

class RasterBarsTest : public ::testing::TestWithParam<BarCase> {};

TEST_P(RasterBarsTest, RowsCoverTheScreenFromOneBarAbove) {
    const BarCase c = GetParam();
    const int barHeight = computeScreenLayout(c.width, c.height).rasterBarHeight;
    randomState = randomSeed;
    RasterRect rects[400];
    const int n = layoutRasterBars(c.width, c.height, barHeight, rects, 400);
    std::vector<int> rowTops;
    int splits = 0;
    for (int i = 0; i < n;) {
        const RasterRect& r = rects[i];
        EXPECT_EQ(r.x, 0);
        EXPECT_EQ(r.h, barHeight);
        for (float component : {r.red, r.green, r.blue}) {
            EXPECT_GE(component, 1.0f / 256);
            EXPECT_LE(component, 143.0f / 256);
        }
        rowTops.push_back(r.y);
        if (r.w == c.width && (i + 1 == n || rects[i + 1].y != r.y)) {
            i += 1;
            continue;
        }
        // A split row: the right part starts where the left one ends and
        // together they reach the right edge.
        ASSERT_LT(i + 1, n);
        const RasterRect& right = rects[i + 1];
        EXPECT_EQ(right.y, r.y);
        EXPECT_EQ(right.x, r.w);
        EXPECT_EQ(right.x + right.w, c.width);
        EXPECT_EQ(r.w % 4, 0);
        EXPECT_LT(std::abs(r.w), c.width);
        ++splits;
        i += 2;
    }
    ASSERT_EQ(static_cast<int>(rowTops.size()), c.rows);
    for (int i = 0; i < c.rows; ++i) EXPECT_EQ(rowTops[i], (i - 1) * barHeight);
    EXPECT_GT(splits, 0);
    EXPECT_LT(splits, c.rows / 3);
}

INSTANTIATE_TEST_SUITE_P(Heights, RasterBarsTest,
                         ::testing::Values(BarCase{1024, 768, 98}, BarCase{800, 600, 102}));

// One frame of bars drawn straight from the loader's carry table: the green
// and red draws take the comparison of the component before them, the draw
// after the split its sign, and every other draw (the row test, the split,
// the one-in-128 test, the first component of any colour) takes 0.
std::vector<RasterRect> referenceBars(int width, int height, int barHeight) {
    float colour[3];  // red, green, blue
    auto newColour = [&] {
        int carry = 0;
        for (int i = 2; i >= 0; --i) {  // blue first
            const int value = nextRandom(carry) % 72 + 72;
            carry = value < 72;
            colour[i] = value / 256.0f;
        }
    };
    std::vector<RasterRect> out;
    auto emit = [&](int x, int y, int w) { out.push_back({x, y, w, barHeight, colour[0], colour[1], colour[2]}); };
    newColour();
    for (int i = 0; i <= height / barHeight + 1; ++i) {
        const int y = (i - 1) * barHeight;
        if (nextRandom(0) % 8 != 0) {
            emit(0, y, width);
            continue;
        }
        const int split = nextRandom(0) % (width / 4) * 4;
        if (nextRandom(split < 0) % 4 == 0) newColour();
        emit(0, y, split);
        if (nextRandom(0) % 128 == 0) newColour();
        emit(split, y, width - split);
    }
    return out;
}

TEST(RasterBars, FramesFollowTheCarryOfEveryDraw) {
    for (auto [width, height] : {std::pair{1024, 768}, std::pair{800, 600}}) {
        SCOPED_TRACE(std::to_string(width) + " x " + std::to_string(height));
        const int barHeight = computeScreenLayout(width, height).rasterBarHeight;
        randomState = randomSeed;
        std::vector<std::vector<RasterRect>> expected;
        for (int frame = 0; frame < 4; ++frame) expected.push_back(referenceBars(width, height, barHeight));
        const uint32_t expectedState = randomState;

        randomState = randomSeed;
        for (int frame = 0; frame < 4; ++frame) {
            SCOPED_TRACE("frame " + std::to_string(frame));
            RasterRect rects[400];
            const int n = layoutRasterBars(width, height, barHeight, rects, 400);
            ASSERT_EQ(n, static_cast<int>(expected[frame].size()));
            for (int i = 0; i < n; ++i) {
                const RasterRect& want = expected[frame][i];
                ASSERT_EQ(rects[i].w, want.w) << "rect " << i;
                ASSERT_EQ(rects[i].y, want.y) << "rect " << i;
                ASSERT_EQ(rects[i].red, want.red) << "rect " << i;
                ASSERT_EQ(rects[i].green, want.green) << "rect " << i;
                ASSERT_EQ(rects[i].blue, want.blue) << "rect " << i;
            }
        }
        EXPECT_EQ(randomState, expectedState);
    }
}

TEST(RasterBars, FrameStartsWithBlueGreenRedDrawsAndCarriesTheComparisons) {
    auto component = [](int32_t r) { return r % 72 + 72; };
    randomState = randomSeed;
    const int blue = component(nextRandom(0));
    const int green = component(nextRandom(blue < 72));
    const int red = component(nextRandom(green < 72));
    const int32_t rowTest = nextRandom(0);  // the red comparison feeds nothing
    const uint32_t afterFirstRow = randomState;

    randomState = randomSeed;
    RasterRect rects[400];
    const int n = layoutRasterBars(1024, 768, 8, rects, 400);
    ASSERT_GT(n, 0);
    EXPECT_FLOAT_EQ(rects[0].blue, blue / 256.0f);
    EXPECT_FLOAT_EQ(rects[0].green, green / 256.0f);
    EXPECT_FLOAT_EQ(rects[0].red, red / 256.0f);
    if (rowTest % 8 != 0) {
        EXPECT_EQ(rects[0].w, 1024);
    }

    // The state runs on: the next frame draws a different picture.
    const uint32_t afterFrame = randomState;
    EXPECT_NE(afterFrame, afterFirstRow);
    RasterRect next[400];
    const int m = layoutRasterBars(1024, 768, 8, next, 400);
    bool differs = m != n;
    for (int i = 0; i < std::min(n, m) && !differs; ++i)
        differs = next[i].red != rects[i].red || next[i].w != rects[i].w;
    EXPECT_TRUE(differs);

    // The same state gives the same frame.
    randomState = afterFrame;
    RasterRect again[400];
    ASSERT_EQ(layoutRasterBars(1024, 768, 8, again, 400), m);
    for (int i = 0; i < m; ++i) {
        EXPECT_EQ(again[i].w, next[i].w);
        EXPECT_EQ(again[i].blue, next[i].blue);
    }
}

TEST(ConsoleFrame, RectanglesAt1024By768) {
    using enum FrameColour;
    const ConsoleRect expected[consoleFrameRectCount] = {
        {32, 32, 854, 40, White},   {890, 32, 44, 40, White},   {938, 32, 44, 40, White},
        {986, 32, 6, 40, White},    {32, 72, 4, 664, White},    {988, 72, 4, 664, White},
        {36, 732, 952, 4, White},   {36, 36, 128, 32, Console}, {170, 40, 710, 8, Console},
        {170, 56, 710, 8, Console}, {894, 36, 28, 24, Console}, {898, 40, 20, 16, White},
        {902, 44, 28, 24, Black},   {942, 36, 28, 24, Black},   {950, 40, 28, 28, Console},
        {954, 44, 20, 20, White},   {960, 700, 28, 32, White},  {964, 704, 24, 28, Console},
        {976, 704, 16, 8, White},   {964, 716, 8, 20, White},   {968, 708, 4, 4, White},
        {976, 716, 8, 12, White},
    };
    for (int i = 0; i < consoleFrameRectCount; ++i) {
        const ConsoleRect r = consoleFrameRect(i, 1024, 768);
        SCOPED_TRACE(i + 1);
        EXPECT_EQ(r.x, expected[i].x);
        EXPECT_EQ(r.y, expected[i].y);
        EXPECT_EQ(r.w, expected[i].w);
        EXPECT_EQ(r.h, expected[i].h);
        EXPECT_EQ(r.colour, expected[i].colour);
    }
}

TEST(ConsoleFrame, FollowsTheWindowSizeAt800By600) {
    EXPECT_EQ(consoleFrameRect(0, 800, 600).w, 630);
    EXPECT_EQ(consoleFrameRect(4, 800, 600).h, 496);
    EXPECT_EQ(consoleFrameRect(5, 800, 600).h, 496);
    EXPECT_EQ(consoleFrameRect(5, 800, 600).x, 764);
    EXPECT_EQ(consoleFrameRect(21, 800, 600).y, 548);
    // The label box stays put.
    EXPECT_EQ(consoleFrameRect(7, 800, 600).x, 36);
    EXPECT_EQ(consoleFrameRect(7, 800, 600).y, 36);
}

TEST(CrashBox, FramesTheMessageAt1024) {
    const int left = 1024 / 2 - 22 * 16;
    int minX = 1 << 30, maxX = -minX, minY = minX, maxY = -minX;
    for (int i = 0; i < crashBoxRectCount; ++i) {
        const ConsoleRect r = crashBoxRect(i, left);
        EXPECT_EQ(r.colour, FrameColour::Red);
        EXPECT_EQ(std::min(r.w, r.h), 8);
        minX = std::min(minX, r.x);
        maxX = std::max(maxX, r.x + r.w);
        minY = std::min(minY, r.y);
        maxY = std::max(maxY, r.y + r.h);
    }
    EXPECT_EQ(minX, 128);
    EXPECT_EQ(maxX, 888);
    EXPECT_EQ(minY, 40);
    EXPECT_EQ(maxY, 180);
    EXPECT_EQ(crashBoxRect(3, left).x, 880);
    EXPECT_EQ(crashBoxRect(1, left).y, 172);
}

class OverlayTextTest : public ::testing::Test {
protected:
    void SetUp() override {
        demoClock = DemoClock{};
        sceneSettings = SceneSettings{};
        envelopeA = envelopeB = envelopeC = flashEnvelope = Envelope{};
        setScreen(1024, 768);
    }
    static std::vector<std::string> lines() {
        char buffer[512];
        formatStatistics(buffer, sizeof buffer);
        std::vector<std::string> out(1);
        for (const char* p = buffer; *p; ++p) {
            if (*p == '\r')
                out.emplace_back();
            else
                out.back() += *p;
        }
        return out;
    }
};

TEST_F(OverlayTextTest, FreshStatisticsBeforeTheMusic) {
    char buffer[512];
    formatStatistics(buffer, sizeof buffer);
    EXPECT_STREQ(buffer,
                 "SCREEN=00:00\rWIDTH=1024\rHEIGHT=768 \rRATIO=4x4\rFPS=0.0  \rAVG=0.0  \r"
                 "MIN=32768.0\rMAX=0.0  \rTIME=00.0/00.0\rMUSIC=00-00\rLOOP=-1  \r"
                 "BEAT=0.0  \rSYNC1=0.0  \rSYNC2=0.0  ");
}

TEST_F(OverlayTextTest, FieldsFormatLikeCPrintf) {
    demoClock.sceneIndex = 4;
    sceneSettings.currentSceneType = 13;
    demoClock.fps = 60.0f;
    demoClock.fpsAverage = 123.456f;
    demoClock.musicTime = -1.0f;
    demoClock.musicLength = 123.25f;
    demoClock.bar = -1;
    demoClock.step = 7;
    demoClock.loopCount = 0;
    envelopeC.value = 1.0f;
    envelopeA.value = 0.25f;
    envelopeB.value = 0.05f;
    const auto l = lines();
    ASSERT_EQ(l.size(), 14u);
    EXPECT_EQ(l[0], "SCREEN=04:13");
    EXPECT_EQ(l[4], "FPS=60.0 ");
    EXPECT_EQ(l[5], "AVG=123.5");
    EXPECT_EQ(l[8], "TIME=-1.0/123.2");  // 123.25 is exact: the tie goes to even
    EXPECT_EQ(l[9], "MUSIC=-1-07");
    EXPECT_EQ(l[10], "LOOP=0   ");
    EXPECT_EQ(l[11], "BEAT=1.0  ");
    EXPECT_EQ(l[12], "SYNC1=0.2  ");  // 0.25 exactly: ties to even
    EXPECT_EQ(l[13], "SYNC2=0.1  ");  // 0.05f lies just above 0.05
}

TEST_F(OverlayTextTest, SmallBufferIsCutAndTerminated) {
    char buffer[8];
    formatStatistics(buffer, sizeof buffer);
    EXPECT_STREQ(buffer, "SCREEN=");
}

TEST_F(OverlayTextTest, PenWalksTwentySixPixelCells) {
    const char text[] = "AB C\rx\r\rZ";
    OverlayGlyph g[16];
    const int n = layoutStatistics(text, g, 16);
    ASSERT_EQ(n, 5);
    EXPECT_EQ(g[0].x, 34);
    EXPECT_EQ(g[0].y, 40);
    EXPECT_EQ(g[1].x, 60);
    EXPECT_EQ(g[2].x, 8 + 26 * 4);  // the space advances without drawing
    EXPECT_EQ(g[3].x, 34);
    EXPECT_EQ(g[3].y, 66);
    EXPECT_EQ(g[4].x, 34);
    EXPECT_EQ(g[4].y, 40 + 3 * 26);  // an empty line still moves down
    // 'A' (65): column 1, row 4 of the overlay grid, half a texel to the left.
    EXPECT_FLOAT_EQ(g[0].s0, 9.0f / 256 - 1.0f / 512);
    EXPECT_FLOAT_EQ(g[0].s1, 19.0f / 256 - 1.0f / 512);
    EXPECT_FLOAT_EQ(g[0].t0, 110.0f / 256);
    EXPECT_FLOAT_EQ(g[0].t1, 120.0f / 256);
    // Lower-case 'x' (120) goes through the same rule, outside the drawn codes.
    EXPECT_FLOAT_EQ(g[3].t0, 140.0f / 256);

    // The formatted block reaches line 13 at y = 378.
    char buffer[512];
    formatStatistics(buffer, sizeof buffer);
    OverlayGlyph all[512];
    const int m = layoutStatistics(buffer, all, 512);
    EXPECT_EQ(all[m - 1].y, 378);
}

}  // namespace
