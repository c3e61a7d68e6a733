// The flash measurement as a user runs it, on small clips made here: each
// clip is a PNG sequence (or a video made from one) at 30 frames a second,
// and the tool's exit code and words are what is checked.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <functional>

#include "tests/capture_test_support.h"
#include "tools/capture/child_process.h"

namespace {
constexpr int clipWidth = 96, clipHeight = 72, clipRate = 30;

struct ToolResult {
    int exitCode = -1;
    std::string output;  // standard output and error
};

std::string quoted(const std::string& text) {
    std::string q = "'";
    for (char c : text) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return q + "'";
}

ToolResult runFlashTool(const std::vector<std::string>& args) {
    std::string command = quoted(FLASH_TOOL);
    for (const auto& a : args) command += " " + quoted(a);
    ToolResult result;
    FILE* pipe = ::popen((command + " 2>&1").c_str(), "r");
    if (!pipe) return result;
    char buffer[4096];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) result.output.append(buffer, n);
    const int status = ::pclose(pipe);
    result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return result;
}

struct Rgb {
    uint8_t r, g, b;
};

// The colour of pixel (x, y) in frame `frame`.
using ClipPainter = std::function<Rgb(int frame, int x, int y)>;

// Writes `frames` frames as name/frame-NNN.png; returns the pattern.
std::string writeClip(const std::string& name, int frames, const ClipPainter& paint) {
    const std::string dir = scratchDirectory("flashes-" + name);
    for (int f = 0; f < frames; ++f) {
        Picture p{clipWidth, clipHeight, std::vector<uint8_t>(size_t(clipWidth) * clipHeight * 3)};
        for (int y = 0; y < clipHeight; ++y)
            for (int x = 0; x < clipWidth; ++x) {
                const Rgb c = paint(f, x, y);
                uint8_t* px = &p.rgb[(size_t(y) * clipWidth + x) * 3];
                px[0] = c.r, px[1] = c.g, px[2] = c.b;
            }
        char file[32];
        std::snprintf(file, sizeof file, "/frame-%03d.png", f);
        EXPECT_TRUE(writePng(dir + file, p));
    }
    return dir + "/frame-%03d.png";
}

// On in the first half of each cycle of `hertz`, off in the second.
bool phaseOn(int frame, double hertz) { return std::fmod(frame * hertz / clipRate, 1.0) < 0.5; }

ClipPainter flashingBox(double hertz, int x0, int y0, int x1, int y1, Rgb on, Rgb off, Rgb around = {0, 0, 0}) {
    return [=](int f, int x, int y) {
        if (x < x0 || x >= x1 || y < y0 || y >= y1) return around;
        return phaseOn(f, hertz) ? on : off;
    };
}

constexpr Rgb black{0, 0, 0}, white{255, 255, 255};
// A saturated red and a grey of the same relative luminance (0.1248 and
// 0.1248): only the red flash sees their exchange.
constexpr Rgb red{200, 0, 0}, greyAsRed{99, 99, 99};
// A pale red (R / (R + G + B) = 0.6 in linear light) and its grey.
constexpr Rgb paleRed{200, 120, 120}, greyAsPaleRed{143, 143, 143};
// Light greys above the darker-state limit of 0.8 (0.82 and 1.0).
constexpr Rgb lightGrey{234, 234, 234};

struct ClipCase {
    const char* name;
    ClipPainter paint;
    int exitCode;
    std::vector<std::string> said;
};
}  // namespace

TEST(FlashTool, MeasuresClipsAgainstTheThresholds) {
    const int w = clipWidth, h = clipHeight;
    const std::vector<ClipCase> cases = {
        {"full-5hz", flashingBox(5, 0, 0, w, h, white, black), 1,
         {"general flashes: up to 5 in one second", "Result: BEYOND"}},
        {"full-2hz", flashingBox(2, 0, 0, w, h, white, black), 0,
         {"general flashes: up to 2 in one second", "Result: within"}},
        // Three flashes in a second are allowed, four are not.
        {"full-3hz", flashingBox(3, 0, 0, w, h, white, black), 0, {"up to 3 in one second", "Result: within"}},
        {"full-4hz", flashingBox(4, 0, 0, w, h, white, black), 1, {"up to 4 in one second", "Result: BEYOND"}},
        // 1/12 of the screen each way, off the cells' grid: well under a
        // quarter of a 10-degree field, which is 1/36 of the screen.
        {"small-5hz", flashingBox(5, 41, 31, 49, 37, white, black), 0,
         {"general flashes: up to 5 in one second; more than 3 over 1.4 % of the screen (0.5 times the limit), "
          "at x 40-52, y 30-39",
          "Result: within"}},
        // 1/4 of the screen each way, 1/16 of it: above the area limit.
        {"quarter-5hz", flashingBox(5, 24, 18, 48, 36, white, black), 1,
         {"more than 3 over 6.2 % of the screen", "at x 24-48, y 18-36", "Result: BEYOND"}},
        {"red-4hz", flashingBox(4, 0, 0, w, h, red, greyAsRed), 1,
         {"general flashes: up to 0", "red flashes: up to 4 in one second", "Result: BEYOND"}},
        {"pale-red-4hz", flashingBox(4, 0, 0, w, h, paleRed, greyAsPaleRed), 0,
         {"red flashes: up to 0", "Result: within"}},
        {"light-5hz", flashingBox(5, 0, 0, w, h, white, lightGrey), 0,
         {"general flashes: up to 0", "Result: within"}},
    };
    for (const ClipCase& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string pattern = writeClip(c.name, 2 * clipRate, c.paint);
        const ToolResult r = runFlashTool({"--rate", std::to_string(clipRate), pattern});
        EXPECT_EQ(r.exitCode, c.exitCode) << r.output;
        for (const std::string& words : c.said) EXPECT_NE(r.output.find(words), std::string::npos) << r.output;
    }
}

TEST(FlashTool, NamesTheWorstSecondAndTheShowsScene) {
    // Frames from show time 2.5 s (frame 75 at 30 frames a second), the
    // first transition at 2.6 s, the fifth flash complete at 3.533 s, the
    // last transition at 4.4 s: the boot console's raster bars run from 2 to
    // 4 s, the terrain follows.
    const std::string pattern =
        writeClip("scene", 2 * clipRate, flashingBox(5, 0, 0, clipWidth, clipHeight, white, black));
    const std::string dir = pattern.substr(0, pattern.rfind('/'));
    for (int f = 2 * clipRate - 1; f >= 0; --f) {
        char from[32], to[32];
        std::snprintf(from, sizeof from, "/frame-%03d.png", f);
        std::snprintf(to, sizeof to, "/frame-%03d.png", f + 75);
        std::rename((dir + from).c_str(), (dir + to).c_str());
    }
    const ToolResult r = runFlashTool({"-r", "30", pattern});
    EXPECT_EQ(r.exitCode, 1) << r.output;
    EXPECT_NE(r.output.find("60 frames of 96 x 72 at 30 frames a second, show time 2.500 to 4.500 s"),
              std::string::npos) << r.output;
    EXPECT_NE(r.output.find("Worst second: 2.533 to 3.533 s (raster bars)"), std::string::npos) << r.output;
    EXPECT_NE(r.output.find("Beyond the thresholds: 2.600 to 4.433 s (raster bars, then terrain)"),
              std::string::npos) << r.output;
}

TEST(FlashTool, ReadsAVideoAndItsFrameRate) {
    if (findOnPath("ffmpeg").empty() || findOnPath("ffprobe").empty()) GTEST_SKIP() << "no ffmpeg";
    const std::string pattern =
        writeClip("video", 2 * clipRate, flashingBox(5, 0, 0, clipWidth, clipHeight, white, black));
    const std::string video = pattern.substr(0, pattern.rfind('/')) + "/clip.mkv";
    ASSERT_EQ(std::system(("ffmpeg -v error -y -framerate 30 -i " + quoted(pattern) + " -c:v ffv1 " + quoted(video))
                              .c_str()),
              0);
    const ToolResult r = runFlashTool({video});
    EXPECT_EQ(r.exitCode, 1) << r.output;
    EXPECT_NE(r.output.find("60 frames of 96 x 72 at 30 frames a second"), std::string::npos) << r.output;
    EXPECT_NE(r.output.find("general flashes: up to 5 in one second"), std::string::npos) << r.output;
}

TEST(FlashTool, BadInputEndsWithOneLineAndExitCode2) {
    const std::string pattern =
        writeClip("bad", 4, flashingBox(5, 0, 0, clipWidth, clipHeight, white, black));
    const std::string dir = pattern.substr(0, pattern.rfind('/'));
    const std::string gap = scratchDirectory("flashes-gap");
    const std::string sizes = scratchDirectory("flashes-sizes");
    const std::string broken = scratchDirectory("flashes-broken");
    const Picture small{16, 16, std::vector<uint8_t>(16 * 16 * 3, 0)};
    const Picture frame{clipWidth, clipHeight, std::vector<uint8_t>(size_t(clipWidth) * clipHeight * 3, 0)};
    ASSERT_TRUE(writePng(gap + "/f-0.png", frame) && writePng(gap + "/f-1.png", frame) &&
                writePng(gap + "/f-3.png", frame));
    ASSERT_TRUE(writePng(sizes + "/f-0.png", frame) && writePng(sizes + "/f-1.png", small));
    ASSERT_TRUE(writePng(broken + "/f-0.png", frame));
    std::ofstream(broken + "/f-1.png") << "not a picture";
    std::ofstream(dir + "/notes.txt") << "not a video";
    ASSERT_TRUE(writePng(sizes + "/tiny-0.png", small));

    const struct {
        std::vector<std::string> args;
        const char* said;
    } cases[] = {
        {{}, "no capture given"},
        {{"--rate"}, "--rate needs a value"},
        {{"--rate", "0", pattern}, "--rate: '0' is not a frame rate above zero"},
        {{"--rate", "fast", pattern}, "--rate: 'fast' is not a frame rate"},
        {{"--from", "-1", pattern}, "--from: '-1' is not a time"},
        {{"--size", "3", pattern}, "unknown option --size"},
        {{pattern, pattern}, "one capture at a time"},
        {{pattern}, "frame rate is not known; give it with --rate"},
        {{dir + "/missing.mp4"}, "missing.mp4: no such file"},
        {{dir + "/notes.txt"}, "notes.txt: not a video that ffmpeg can read"},
        {{"-r", "30", dir + "/%d%d.png"}, "one %d field in the file name"},
        {{"-r", "30", dir + "/none-%d.png"}, "none-%d.png: no file matches"},
        {{"-r", "30", gap + "/f-%d.png"}, "f-2.png: missing from the sequence"},
        {{"-r", "30", sizes + "/f-%d.png"}, "f-1.png: 16 x 16 pixels, not 96 x 72 as the first frame"},
        {{"-r", "30", broken + "/f-%d.png"}, "f-1.png: not a PNG that can be read"},
        {{"-r", "30", sizes + "/tiny-%d.png"}, "16 x 16 pixels is too small to measure"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.said);
        const ToolResult r = runFlashTool(c.args);
        EXPECT_EQ(r.exitCode, 2) << r.output;
        EXPECT_NE(r.output.find(std::string("cinderveil-flashes: ")), std::string::npos) << r.output;
        EXPECT_NE(r.output.find(c.said), std::string::npos) << r.output;
        EXPECT_EQ(std::count(r.output.begin(), r.output.end(), '\n'), 1) << r.output;
    }
}
