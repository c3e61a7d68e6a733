// Golden frames: one still of every scene type, the statistics overlay and
// a flash, rendered by the capture tool at 320 × 240 and compared with the
// references in tests/golden. A channel may differ by 3 of 255 anywhere,
// and a few pixels (0.2 %) may differ by more. On a mismatch the rendered
// frame and a difference picture are left in the build directory.
//
// With CINDERVEIL_UPDATE_GOLDEN=1 the test writes the references instead
// (tools/update_golden.sh).
#include <gtest/gtest.h>

#include <cstdlib>
#include <ostream>
#include <string>
#include <vector>

#include "capture_test_support.h"
#include "director/demo_clock.h"
#include "director/scenes.h"
#include "timing/rational.h"
#include "tools/capture/options.h"

namespace {

constexpr int goldenWidth = 320, goldenHeight = 240;
// A low rate keeps the run short: every frame from the start is drawn.
const Rational goldenRate{10, 1};
constexpr int channelTolerance = 3;
constexpr double allowedFraction = 0.002;

struct Golden {
    const char* name;
    const char* time;  // show seconds
    int sceneType;     // the type on screen then
};

void PrintTo(const Golden& g, std::ostream* out) { *out << g.name << " at " << g.time << " s"; }

// Show times: the pre-roll switches by timer at 1 s and 2 s, and the music
// starts at 4 s, so a scene of the table is on screen at 4 s + its music time.
const Golden goldens[] = {
    {"type00-boot-banner", "0.5", 0},     {"type01-boot-loading", "1.5", 1},
    {"type02-boot-raster-bars", "3", 2},  {"type03-terrain", "7", 3},
    {"type13-terrain-slogan", "12", 13},  {"type09-kick-slogan", "13.8", 9},
    {"type04-title-solid", "17", 4},      {"overlay", "18", 4},
    {"type08-logo", "24", 8},             {"flash", "26.1", 8},
    {"type07-bar-lattice", "31", 7},      {"type05-sphere-slogan", "38", 5},
    {"type06-fractal", "48", 6},          {"type10-credits", "56.5", 10},
    {"type11-crash", "59.5", 11},         {"type12-crash-end", "64", 12},
};
// F1 shows the overlay for one second; Enter flashes 0.1 s before its still.
const char* const goldenKeys[] = {"17.5:F1", "18.5:F1", "26:Enter"};

std::string renderedDirectory() { return std::string(BINARY_DIR) + "/golden-rendered"; }

int64_t frameOf(const Golden& g) { return firstFrameAtOrAfter(*parseRational(g.time), goldenRate); }

std::string renderedPath(const Golden& g) {
    return renderedDirectory() + "/frame_" + std::to_string(frameOf(g)) + ".png";
}

std::string referencePath(const Golden& g) {
    return std::string(SOURCE_DIR) + "/tests/golden/" + g.name + ".png";
}

bool updating() {
    const char* v = std::getenv("CINDERVEIL_UPDATE_GOLDEN");
    return v && std::string(v) == "1";
}

class GoldenFrames : public ::testing::TestWithParam<Golden> {
protected:
    static void SetUpTestSuite() {
        scratchDirectory("golden");  // keeps the helper's parent directory made
        emptyDirectory(renderedDirectory());
        std::vector<std::string> args = {"-s", std::to_string(goldenWidth) + "x" + std::to_string(goldenHeight),
                                         "-r", formatRational(goldenRate), "-o",
                                         renderedDirectory() + "/frame_%d.png"};
        for (const Golden& g : goldens) {
            args.push_back("--frame");
            args.push_back(g.time);
        }
        for (const char* k : goldenKeys) {
            args.push_back("--key");
            args.push_back(k);
        }
        run = runCaptureTool(args);
    }
    static CommandResult run;
};
CommandResult GoldenFrames::run;

// The times above must land in the scene each still is named after.
TEST(GoldenTable, EveryStillLandsInItsScene) {
    fillSceneSwitchTimes();
    for (const Golden& g : goldens) {
        double t = double(frameOf(g)) / double(goldenRate.num) * double(goldenRate.den);
        int type = 0;
        if (t >= preRoll) {
            // The entry whose switch time the music has passed last.
            double music = t - preRoll;
            int index = 3;
            while (index < sceneCount - 1 && music >= sceneSwitchTimes[index]) ++index;
            type = static_cast<int>(sceneTypeTable[index]);
        } else {
            type = t >= preRoll / 2 ? 2 : t >= preRoll / 4 ? 1 : 0;
        }
        EXPECT_EQ(type, g.sceneType) << g.name;
    }
}

TEST_P(GoldenFrames, MatchesTheReference) {
    ASSERT_EQ(run.exitCode, 0) << run.errorOutput;
    const Golden& g = GetParam();
    Picture rendered = readPng(renderedPath(g));
    ASSERT_FALSE(rendered.empty()) << renderedPath(g);
    ASSERT_EQ(rendered.width, goldenWidth);
    ASSERT_EQ(rendered.height, goldenHeight);
    if (updating()) {
        ASSERT_TRUE(writePng(referencePath(g), rendered)) << referencePath(g);
        return;
    }
    Picture reference = readPng(referencePath(g));
    ASSERT_FALSE(reference.empty()) << "no reference " << referencePath(g) << "; see tools/update_golden.sh";
    ASSERT_EQ(reference.width, rendered.width);
    ASSERT_EQ(reference.height, rendered.height);

    Picture difference = rendered;
    int beyond = 0, largest = 0;
    for (size_t i = 0; i < rendered.rgb.size(); i += 3) {
        bool out = false;
        for (size_t c = 0; c < 3; ++c) {
            int d = std::abs(int(rendered.rgb[i + c]) - int(reference.rgb[i + c]));
            largest = std::max(largest, d);
            out = out || d > channelTolerance;
            difference.rgb[i + c] = uint8_t(std::min(255, d * 8));
        }
        if (out) {
            ++beyond;
            difference.rgb[i] = 255;  // pixels beyond the tolerance show red
        }
    }
    const int allowed = int(allowedFraction * goldenWidth * goldenHeight);
    if (beyond > allowed) {
        std::string base = renderedDirectory() + "/" + g.name;
        writePng(base + "-rendered.png", rendered);
        writePng(base + "-difference.png", difference);
        ADD_FAILURE() << g.name << ": " << beyond << " pixels beyond +-" << channelTolerance << " (allowed "
                      << allowed << ", largest difference " << largest << "); see " << base
                      << "-rendered.png and -difference.png";
    }
}

INSTANTIATE_TEST_SUITE_P(Show, GoldenFrames, ::testing::ValuesIn(goldens),
                         [](const ::testing::TestParamInfo<Golden>& info) {
                             std::string name = info.param.name;
                             for (char& c : name)
                                 if (c == '-') c = '_';
                             return name;
                         });

}  // namespace
