// The capture tool: its command line, its frame-counting clock, the
// soundtrack it lays under the picture, and whole runs of the program.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <csignal>

#include <algorithm>
#include <cstdlib>
#include <cstdio>
#include <iterator>
#include <fstream>
#include <string>
#include <vector>

#include "audio/mp3_decoder.h"
#include "audio/music.h"
#include "capture_test_support.h"
#include "director/demo_clock.h"
#include "gl/screen_size.h"
#include "platform/keys.h"
#include "timing/capture_clock.h"
#include "timing/frame_timer.h"
#include "tools/capture/capture.h"
#include "tools/capture/child_process.h"
#include "tools/capture/options.h"
#include "tools/capture/soundtrack.h"

namespace {

// A program name is put in front, so args is exactly what follows it on a command line; the c_str
// pointers stay valid because args lives until parseCaptureOptions returns.
std::optional<CaptureOptions> parse(std::vector<std::string> args, std::string& error) {
    std::vector<const char*> argv = {"cinderveil-capture"};
    for (const auto& a : args) argv.push_back(a.c_str());
    return parseCaptureOptions(int(argv.size()), argv.data(), error);
}

// Joins two argument lists, base first; both are taken by value, so callers can pass brace lists
// directly.
std::vector<std::string> with(std::vector<std::string> base, std::vector<std::string> more) {
    base.insert(base.end(), more.begin(), more.end());
    return base;
}

struct BadCommandLine {
    std::vector<std::string> args;
    const char* says;  // a phrase of the one-line error
};

// Every table entry is a command line the parser must refuse, each paired with a phrase its error
// has to contain.
TEST(CaptureOptions, RejectsBadCommandLinesWithOneLine) {
    const BadCommandLine cases[] = {
        {{"-o", "a.png", "--bogus"}, "unknown option '--bogus'"},
        {{"-o"}, "needs a value"},
        {{}, "no output"},
        {{"-o", "a.gif"}, "must end in .png"},
        {{"-o", "a.png", "-s", "1280"}, "not WIDTHxHEIGHT"},
        {{"-o", "a.png", "-s", "12a0x720"}, "not WIDTHxHEIGHT"},
        {{"-o", "a.png", "-s", "63x64"}, "outside 64x64 to 7680x4320"},
        {{"-o", "a.png", "-s", "64x63"}, "outside"},
        {{"-o", "a.png", "-s", "7681x4320"}, "outside"},
        {{"-o", "a.png", "-s", "7680x4321"}, "outside"},
        {{"-o", "a.png", "-r", "0"}, "above zero"},
        {{"-o", "a.png", "-r", "0/5"}, "above zero"},
        {{"-o", "a.png", "-r", "-25"}, "above zero"},
        {{"-o", "a.png", "-r", "30000/0"}, "not a frame rate"},
        {{"-o", "a.png", "-r", "sixty"}, "not a frame rate"},
        {{"-o", "a.png", "-r", "1001"}, "above 1000"},
        {{"-o", "a.png", "--from", "-1"}, "not a time"},
        {{"-o", "a.png", "--from", "5", "--to", "5"}, "after --from"},
        {{"-o", "a.png", "--to", "5", "--frames", "3"}, "use one"},
        {{"-o", "a.png", "--frames", "0"}, "at least 1"},
        {{"-o", "a.png", "--frames", "-3"}, "not a count"},
        {{"-o", "y%99999999999d.png", "--frames", "3"}, "wider than a frame number"},
        {{"-o", "y%013d.png"}, "wider than a frame number"},
        {{"-o", "y%d%d.png"}, "only one %d"},
        {{"-o", "y%s.png"}, "only one %d"},
        {{"-o", "a.png", "--key", "5"}, "not TIME:KEY"},
        {{"-o", "a.png", "--key", "5:Hyper"}, "unknown key 'Hyper'"},
        {{"-o", "a.png", "--frame", "3", "--from", "2"}, "does not mix"},
        {{"-o", "a.mp4", "--frame", "3"}, "needs a range"},
        {{"-o", "a.mp4", "-s", "321x240"}, "even sides"},
    };
    // Each case must fail, contain its phrase, and keep the error on a single line with no newline
    // inside; line joins the arguments only to label a failure.
    for (const auto& c : cases) {
        std::string error;
        std::string line;
        for (const auto& a : c.args) line += a + " ";
        EXPECT_FALSE(parse(c.args, error)) << line;
        EXPECT_NE(error.find(c.says), std::string::npos) << line << "-> " << error;
        EXPECT_EQ(error.find('\n'), std::string::npos) << error;
    }
}

// The one size parser of the capture tool's --size and the browser page's
// size=: digits, a lower-case x, digits, within 64x64 to 7680x4320.
TEST(ScreenSize, AcceptsOnlyDigitsByDigitsWithinTheLimits) {
    struct Case {
        const char* text;
        ScreenSizeText verdict;
        int width = 0, height = 0;  // when accepted
    };
    using enum ScreenSizeText;
    // Accepted cases list the parsed sides. Upper-case X is accepted as well, and the limits apply
    // to each side separately, so 4320x7680 is refused even though 7680x4320 passes.
    const Case cases[] = {
        {"1280x720", Accepted, 1280, 720},
        {"64x64", Accepted, 64, 64},
        {"7680x4320", Accepted, 7680, 4320},
        {"321x4320", Accepted, 321, 4320},
        {"", NotWidthByHeight},
        {"1280", NotWidthByHeight},
        {"x720", NotWidthByHeight},
        {"1280x", NotWidthByHeight},
        {"1280X720", Accepted, 1280, 720},
        {"1280xX720", NotWidthByHeight},
        {"1280*720", NotWidthByHeight},
        {"+1280x720", NotWidthByHeight},
        {"1280x+720", NotWidthByHeight},
        {"-64x64", NotWidthByHeight},
        {" 1280x720", NotWidthByHeight},
        {"1280x 720", NotWidthByHeight},
        {"1280x720 ", NotWidthByHeight},
        {"1280x720x", NotWidthByHeight},
        {"1280x720px", NotWidthByHeight},
        {"12.5x720", NotWidthByHeight},
        {"63x64", OutOfRange},
        {"64x63", OutOfRange},
        {"0x0", OutOfRange},
        {"7681x4320", OutOfRange},
        {"7680x4321", OutOfRange},
        {"4320x7680", OutOfRange},
        // Past an int: refused, not wrapped (4294967360 is 2^32 + 64).
        {"4294967360x720", OutOfRange},
        {"1280x99999999999999999999", OutOfRange},
    };
    for (const Case& c : cases) {
        // Both sides start at -1, so an accepted case shows the parser wrote them; for rejected
        // cases they are not checked.
        int width = -1, height = -1;
        EXPECT_EQ(parseScreenSize(c.text, width, height), c.verdict) << "'" << c.text << "'";
        if (c.verdict == Accepted) {
            EXPECT_EQ(width, c.width) << c.text;
            EXPECT_EQ(height, c.height) << c.text;
        }
    }
}

TEST(CaptureOptions, KeepsRationalRatesAndTimesExact) {
    std::string error;
    // 30.5 must be kept as 61/2 and 30000/1001 kept as given, as exact fractions; --output=, with
    // its upper-case MP4, still selects video.
    auto o = parse({"--output=show.MP4", "-r", "30000/1001", "-s", "640x360", "--from", "30.5", "--key",
                    "41:Enter", "--key", "2.25:f1"},
                   error);
    ASSERT_TRUE(o) << error;
    EXPECT_EQ(o->kind, OutputKind::Video);
    EXPECT_EQ(o->rate.num, 30000);
    EXPECT_EQ(o->rate.den, 1001);
    EXPECT_EQ(o->width, 640);
    EXPECT_EQ(o->from.num, 61);
    EXPECT_EQ(o->from.den, 2);
    ASSERT_EQ(o->keys.size(), 2u);
    EXPECT_EQ(o->keys[0].code, keyEnter);
    EXPECT_EQ(o->keys[1].code, keyF1);

    // A decimal becomes a fraction over a power of ten: 29.97 becomes 2997/100.
    auto decimal = parseRational("29.97");
    ASSERT_TRUE(decimal);
    EXPECT_EQ(decimal->num, 2997);
    EXPECT_EQ(decimal->den, 100);
}

TEST(CaptureOptions, PlansTheFramesOfARangeOrOfStills) {
    const Rational ntsc{30000, 1001};
    // 30.5 s at 29.97 fps: frame 914 is at 30.497 s, frame 915 at 30.530 s.
    EXPECT_EQ(firstFrameAtOrAfter({61, 2}, ntsc), 915);
    EXPECT_EQ(firstFrameAtOrAfter({1001, 1}, ntsc), 30000);  // exactly on a frame
    EXPECT_EQ(firstFrameAtOrAfter({0, 1}, ntsc), 0);

    std::string error;
    auto range = parse({"-o", "a.png", "-r", "50", "--from", "1", "--to", "1.1"}, error);
    ASSERT_TRUE(range);
    // From 1 s to 1.1 s at 50 fps the frames are 50 to 54, with end frame 55 excluded; the 65 s
    // passed in is the show's end.
    FramePlan plan = planFrames(*range, {65, 1});
    EXPECT_EQ(plan.first, 50);
    EXPECT_EQ(plan.end, 55);  // 1.1 s itself is not included
    EXPECT_EQ(plan.lastFrame(), 54);
    EXPECT_TRUE(plan.writes(50));
    EXPECT_FALSE(plan.writes(55));

    // From 64.95 s at 10 fps, 649.5 rounds up to frame 650, which lies exactly at the 65 s end and
    // is the only frame written.
    auto toEnd = parse({"-o", "a.png", "-r", "10", "--from", "64.95"}, error);
    ASSERT_TRUE(toEnd);
    plan = planFrames(*toEnd, {65, 1});
    EXPECT_EQ(plan.first, 650);
    EXPECT_EQ(plan.writtenCount(), 1);

    // At 10 fps, 3 s is frame 30, 0.5 s is frame 5, and 2.95 s gives 29.5, which rounds up to 30;
    // the plan lists the frames sorted with the duplicate dropped.
    auto stills = parse({"-o", "a.png", "-r", "10", "--frame", "3", "--frame", "0.5", "--frame", "2.95"}, error);
    ASSERT_TRUE(stills);
    plan = planFrames(*stills, {65, 1});
    EXPECT_EQ(plan.stills, (std::vector<int64_t>{5, 30}));  // 2.95 s and 3 s are the same frame
    EXPECT_EQ(plan.lastFrame(), 30);
}

// Ranges past the show's end and its margin are refused with the limit,
// unless --past-end allows up to a day.
TEST(CaptureOptions, RefusesRangesPastTheShowsEndUnlessAskedFor) {
    const Rational showEnd{265, 1};  // limit 325 s; at 60 fps frame 19500
    struct Case {
        std::vector<std::string> args;
        const char* says;  // nullptr: accepted
    } cases[] = {
        {{"--frames", "19500"}, nullptr},
        {{"--frames", "19501"}, "--frames: at most 19500 frames at 60 fps from 0 s end before the show's end at 265 s"},
        {{"--frames", "999999999999"}, "at most 19500 frames"},
        {{"--frames", "9999999999999"}, "at most 19500 frames"},
        {{"--frames", "99999999999999999999999"}, "at most 19500 frames"},
        {{"--from", "300", "--frames", "1501"}, "at most 1500 frames"},
        {{"--from", "325"}, nullptr},
        {{"--from", "325.01"}, "--from: 325.01 s is past the show's end at 265 s plus a margin of 60 s"},
        {{"--from", "1099511627776"}, "--from: 1099511627776 s is past"},
        {{"--to", "400"}, "--to: 400 s is past"},
        {{"--frame", "3", "--frame", "326"}, "--frame: 326 s is past"},
        {{"--past-end", "--from", "1000", "--frames", "600"}, nullptr},
        {{"--past-end", "--from", "1099511627776"}, "past a day"},
        {{"--past-end", "--frames", "9999999999999"}, "at most 5184000 frames"},
    };
    // Every case parses, and only checkRange against the 265 s show end decides. Accepted cases
    // move on after the verdict, while refused ones must name the limit in their error.
    for (const auto& c : cases) {
        std::string error, line;
        for (const auto& a : c.args) line += a + " ";
        auto o = parse(with({"-o", "a.png"}, c.args), error);
        ASSERT_TRUE(o) << line << error;
        // With no -r the limit is stated at 60 fps: from 300 s, 325 - 300 = 25 s allow 1500
        // frames, and with --past-end a day of 86400 s allows 86400 x 60 = 5184000.
        bool accepted = checkRange(*o, showEnd, error);
        if (!c.says) {
            EXPECT_TRUE(accepted) << line << "-> " << error;
            continue;
        }
        EXPECT_FALSE(accepted) << line;
        EXPECT_NE(error.find(c.says), std::string::npos) << line << "-> " << error;
    }
}

TEST(CaptureOptions, DefaultEndHoldsTheFinalSceneAfterTheMusicStops) {
    // The end is preRoll plus the switch time at index 12 plus 4 s, to within a millisecond.
    Rational end = defaultShowEnd();
    double seconds = double(end.num) / double(end.den);
    EXPECT_NEAR(seconds, preRoll + sceneSwitchTimes[12] + 4.0, 0.001);
}

// The frame timer and the music position read the frame number.
class CaptureClockTest : public ::testing::Test {
protected:
    // The capture clock is process-wide state; removing it after each test keeps one test's
    // installed clock from reaching the next.
    void TearDown() override { removeCaptureClock(); }
};

TEST_F(CaptureClockTest, TimerReadsFrameOverRateExactly) {
    installCaptureClock({30000, 1001});
    FrameTimer timer;
    // frame * 1001 is exact in int64 and the division is done in double, so the only rounding is
    // the final cast to float; frame 120 gives 120120 / 30000 = 4.004 s.
    for (int64_t frame : {0, 1, 2, 119, 120, 1799, 30000, 123457}) {
        captureClock.frame = frame;
        timer.update();
        // The quotient of two exact integers, rounded once to float.
        float expected = static_cast<float>(double(frame * 1001) / 30000.0);
        EXPECT_EQ(timer.totalSeconds(), expected) << frame;
    }
    // Frame 30000 is exactly 1001 s, a value float holds without rounding.
    captureClock.frame = 30000;
    timer.update();
    EXPECT_EQ(timer.totalSeconds(), 1001.0f);
}

TEST_F(CaptureClockTest, MusicPositionCountsFramesSincePlayUntilRelease) {
    installCaptureClock({30000, 1001});
    // Before play, the position reads negative, the same answer a failed query gives.
    EXPECT_LT(musicControl.positionSeconds(), 0.0);  // before playback, as a failed query
    captureClock.frame = 120;
    musicControl.play();
    // Play at frame 120 makes that frame position 0, and 30000 frames later the music is 1001 s
    // in.
    EXPECT_EQ(musicControl.positionSeconds(), 0.0);
    captureClock.frame = 120 + 30000;
    EXPECT_EQ(musicControl.positionSeconds(), 1001.0);
    captureClock.frame = 125;
    musicControl.play();  // a second request does not restart the music
    EXPECT_EQ(captureClock.playFrame, 120);
    // Release stores the current frame, 125, as stopFrame; after that the position stays frozen at
    // the frames between play and stop.
    musicControl.release();
    EXPECT_EQ(captureClock.stopFrame, 125);
    captureClock.frame = 500;
    // With play at 120 and stop at 125, any later frame such as 500 reads those 5 frames: 5 x 1001
    // / 30000 s.
    EXPECT_EQ(musicControl.positionSeconds(), 5.0 * 1001.0 / 30000.0);
}

// The soundtrack: silence, the music from the play frame, silence after the
// stop frame, sample for sample.
TEST(CaptureSoundtrack, PlacesTheMusicOnThePlayAndStopFrames) {
    DecodedAudio music;
    for (int i = 0; i < 3000; ++i) {  // a ramp that wraps: the stream loops
        // The left channel counts 1 to 3000 and the right channel is its negative, so each sample
        // shows its place in the loop, and silence (0) never occurs in the music.
        music.samples.push_back(int16_t(i + 1));
        music.samples.push_back(int16_t(-(i + 1)));
    }
    Soundtrack s;
    s.music = &music;
    s.rate = {30000, 1001};
    s.firstFrame = 10;
    s.endFrame = 400;
    s.playFrame = 20;
    s.stopFrame = 300;
    // The WAV is written to the build directory and removed as soon as it has been read.
    const std::string path = std::string(BINARY_DIR) + "/capture-soundtrack-test.wav";
    std::string error;
    ASSERT_TRUE(writeSoundtrackWav(s, path, error)) << error;

    std::ifstream in(path, std::ios::binary);
    std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::remove(path.c_str());
    ASSERT_GT(bytes.size(), 44u);
    // PCM follows the 44-byte WAV header with two 16-bit channels per sample, so the left channel
    // of sample n is pcm[n * 2].
    const int16_t* pcm = reinterpret_cast<const int16_t*>(bytes.data() + 44);
    // Sample positions are taken relative to the first video frame's sample, because the file
    // starts there.
    const int64_t first = frameToSample(10, s.rate, 44100);
    const int64_t play = frameToSample(20, s.rate, 44100) - first;
    const int64_t stop = frameToSample(300, s.rate, 44100) - first;
    const int64_t total = frameToSample(400, s.rate, 44100) - first;
    // The file holds exactly the samples from frame 10 up to frame 400, at 4 bytes each.
    ASSERT_EQ(int64_t(bytes.size() - 44), total * 4);
    EXPECT_EQ(play, 14714);  // 10 frames of 1001/30000 s at 44100 Hz, rounded
    // The sample just before the play frame is still silent, and the music's first value lands
    // exactly on the play sample.
    EXPECT_EQ(pcm[(play - 1) * 2], 0);
    EXPECT_EQ(pcm[play * 2], 1);
    EXPECT_EQ(pcm[play * 2 + 1], -1);
    EXPECT_EQ(pcm[(play + 2999) * 2], 3000);
    EXPECT_EQ(pcm[(play + 3000) * 2], 1);  // looped
    // Just before stop, the music is stop - 1 - play samples in, wrapped at 3000 and offset by
    // one.
    EXPECT_EQ(pcm[(stop - 1) * 2], int16_t((stop - 1 - play) % 3000 + 1));
    // From the stop sample on, both channels stay silent to the end of the file.
    EXPECT_EQ(pcm[stop * 2], 0);
    EXPECT_EQ(pcm[(total - 1) * 2 + 1], 0);
}

// Whole runs of the tool. Small pictures, few frames.
const std::vector<std::string> smallShow = {"-s", "128x96", "-r", "30"};


// ls -A shows dot-files but not . or .., one name per line in ls's order; if popen fails the
// listing is empty.
std::string listing(const std::string& dir) {
    std::string out;
    std::FILE* p = ::popen(("ls -A '" + dir + "'").c_str(), "r");
    char line[512];
    while (p && std::fgets(line, sizeof line, p)) out += line;
    if (p) ::pclose(p);
    return out;
}

TEST(CaptureTool, BadInputExitsWithOneLineAndWritesNothing) {
    // Every case writes into dir or into a missing subdirectory of it, so an empty listing
    // afterwards shows nothing was written.
    std::string dir = scratchDirectory("bad-input");
    struct Case {
        std::vector<std::string> args;
        int exitCode;
        const char* says;
    } cases[] = {
        {{"--size", "32x32", "-o", dir + "/a.png"}, 2, "outside 64x64"},
        {{"--rate", "0", "-o", dir + "/a.png"}, 2, "above zero"},
        {{"--fast", "-o", dir + "/a.png"}, 2, "unknown option"},
        {{"-o", dir + "/missing/a.png", "--frames", "2"}, 1, "cannot write"},
    };
    // Command-line errors exit with 2 and the unwritable path exits with 1; each case must print
    // exactly one line on standard error.
    for (const auto& c : cases) {
        CommandResult r = runCaptureTool(c.args);
        EXPECT_EQ(r.exitCode, c.exitCode) << r.errorOutput;
        EXPECT_NE(r.errorOutput.find(c.says), std::string::npos) << r.errorOutput;
        EXPECT_EQ(std::count(r.errorOutput.begin(), r.errorOutput.end(), '\n'), 1) << r.errorOutput;
    }
    EXPECT_EQ(listing(dir), "");
    // --help is not bad input: it exits with 0.
    CommandResult help = runCaptureTool({"--help"});
    EXPECT_EQ(help.exitCode, 0);
}

// The whole file as a string, or empty when it cannot be opened.
std::string contents(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Replaces the file's contents with text, to plant files the tool must leave alone or refuse to
// replace.
void writeText(const std::string& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }

// Names that ffmpeg would read as a protocol or an option are plain files
// in the working directory, with the music muxed in (music.mp3 linked in)
// or without.
TEST(CaptureTool, VideoNamesAreAlwaysPlainFiles) {
    // Skipped rather than failed when ffmpeg is not on PATH.
    if (findOnPath("ffmpeg").empty()) GTEST_SKIP() << "no ffmpeg";
    std::string dir = scratchDirectory("video-names");
    // Only dir gets the music link, so its two cases mux in sound while silentDir's run without
    // it.
    ASSERT_EQ(::symlink((std::string(BINARY_DIR) + "/music.mp3").c_str(), (dir + "/music.mp3").c_str()), 0);
    std::string silentDir = scratchDirectory("video-names-silent");
    struct Case {
        // A reference to one of the two directory strings above, which outlive the array.
        const std::string& where;
        const char* name;
    } cases[] = {{dir, "pipe:1.mkv"}, {dir, "-y.mp4"}, {silentDir, "a:b.mp4"}, {silentDir, "http:x.mov"}};
    for (const Case& c : cases) {
        // The run's working directory is c.where and the name is passed bare, so names like
        // pipe:1.mkv or -y.mp4 must end up as files there.
        CommandResult r = runCaptureTool(with(smallShow, {"--frames", "2", "-o", c.name}), c.where);
        EXPECT_EQ(r.exitCode, 0) << c.name << ": " << r.errorOutput;
        // More than 1000 bytes shows a video was really written there.
        EXPECT_GT(contents(c.where + "/" + c.name).size(), 1000u) << c.name;
    }
    // The listings hold only the outputs and the link, with no temporaries left over.
    EXPECT_EQ(listing(dir), "-y.mp4\nmusic.mp3\npipe:1.mkv\n");
    EXPECT_EQ(listing(silentDir), "a:b.mp4\nhttp:x.mov\n");
}

// An existing file is replaced only with --force, a read-only one never,
// and a file that merely looks like a temporary of the tool's is not
// touched.
TEST(CaptureTool, ReplacesOnlyWithForceAndNeverAReadOnlyFile) {
    // All cases share one directory, so files from earlier cases are still there when later cases
    // run.
    std::string dir = scratchDirectory("existing");
    const std::string mine = "not the tool's";
    struct Case {
        std::vector<std::string> args;
        const char* existing;  // made before the run
        bool readOnly;
        int exitCode;
        const char* says;  // nullptr: no error
    } cases[] = {
        {{"-o", "a.png", "--frames", "1"}, "a.png", false, 1, "a.png exists; --force replaces it"},
        {{"-o", "s.png", "--frames", "3"}, "s-000001.png", false, 1, "s-000001.png exists; --force replaces it"},
        {{"-o", "r.png", "--frames", "1", "--force"}, "r.png", true, 1,
         "r.png exists and is read-only; it is never replaced"},
        {{"-o", "d.png", "--frames", "1", "--force"}, "d.png/", false, 1, "d.png exists and is not a regular file"},
        {{"-o", "v.mkv", "--frames", "1"}, "v.mkv", false, 1, "v.mkv exists; --force replaces it"},
        {{"-o", "p.png", "--frames", "1"}, "p.png.part", false, 0, nullptr},
        {{"-o", "f.png", "--frames", "1", "--force"}, "f.png", false, 0, nullptr},
    };
    for (const Case& c : cases) {
        std::string existing = dir + "/" + c.existing;
        // A trailing slash marks a case whose existing entry is a directory.
        if (existing.back() == '/') {
            ASSERT_EQ(::mkdir(existing.c_str(), 0755), 0);
        } else {
            writeText(existing, mine);
            if (c.readOnly) ::chmod(existing.c_str(), 0444);
        }
        CommandResult r = runCaptureTool(with(smallShow, c.args), dir);
        EXPECT_EQ(r.exitCode, c.exitCode) << c.args[1] << ": " << r.errorOutput;
        if (c.says) {
            EXPECT_NE(r.errorOutput.find(c.says), std::string::npos) << r.errorOutput;
            EXPECT_EQ(std::count(r.errorOutput.begin(), r.errorOutput.end(), '\n'), 1) << r.errorOutput;
        }
        // Only the f.png case, --force on a writable regular file, replaces the planted text; in
        // every other case the text must be unchanged.
        bool replaced = std::string(c.existing) == "f.png";
        if (existing.back() != '/') {
            EXPECT_EQ(contents(existing) == mine, !replaced) << c.existing;
        }
        struct stat st;
        // The read-only file must still have mode 0444, so its permissions were not changed in
        // order to replace it.
        if (c.readOnly) {
            ASSERT_EQ(::stat(existing.c_str(), &st), 0);
            EXPECT_EQ(st.st_mode & 0777, 0444u);
        }
    }
    // Every planted entry survives; p.png.part sits next to the p.png that its case wrote.
    EXPECT_EQ(listing(dir), "a.png\nd.png\nf.png\np.png\np.png.part\nr.png\ns-000001.png\nv.mkv\n");
}

// A signal ends the capture and removes every file it wrote, finished
// frames of a PNG sequence included; files that were there stay.
TEST(CaptureTool, SignalRemovesEverythingItWrote) {
    // keep.png exists before the runs and must be the only file left after each one.
    std::string dir = scratchDirectory("signal");
    writeText(dir + "/keep.png", "kept");
    struct Case {
        const char* output;
        int signal;
        bool (*ready)(const std::string& dir);
    } cases[] = {
        {"seq.png", SIGTERM, [](const std::string& d) { return fileExists(d + "/seq-000005.png"); }},
        {"seq.png", SIGINT, [](const std::string& d) { return fileExists(d + "/seq-000002.png"); }},
        {"v.mkv", SIGTERM, [](const std::string& d) { return listing(d).find("v.mkv.") != std::string::npos; }},
    };
    for (const Case& c : cases) {
        // 3000 frames at 30 fps run far longer than the wait; ready says when enough has happened:
        // a given PNG frame exists, or a file named v.mkv. plus more appears.
        CommandResult r = runCaptureToolAndSignal(with(smallShow, {"--frames", "3000", "-o", c.output}), dir,
                                                  [&] { return c.ready(dir); }, c.signal);
        // Both SIGTERM and SIGINT end the run with exit code 130.
        EXPECT_EQ(r.exitCode, 130) << c.output << ": " << r.errorOutput;
        EXPECT_NE(r.errorOutput.find("interrupted; the "), std::string::npos) << r.errorOutput;
        EXPECT_NE(r.errorOutput.find(" written w"), std::string::npos) << r.errorOutput;
        // Everything the run made, finished frames and partial files alike, is gone, and keep.png
        // remains.
        EXPECT_EQ(listing(dir), "keep.png\n") << c.output;
    }
}

TEST(CaptureTool, VideoWithoutFfmpegFailsButPngStillWorks) {
    std::string dir = scratchDirectory("no-ffmpeg");
    // PATH holds only the empty scratch directory, so ffmpeg cannot be found.
    const std::string noTools = "PATH=" + dir;
    CommandResult video = runCaptureTool(with(smallShow, {"--frames", "2", "-o", dir + "/a.mp4"}), BINARY_DIR, noTools);
    EXPECT_EQ(video.exitCode, 1);
    EXPECT_NE(video.errorOutput.find("ffmpeg is not installed"), std::string::npos) << video.errorOutput;
    // The failed video run leaves nothing behind.
    EXPECT_EQ(listing(dir), "");

    CommandResult png = runCaptureTool(with(smallShow, {"--frames", "2", "-o", dir + "/a.png"}), BINARY_DIR, noTools);
    EXPECT_EQ(png.exitCode, 0) << png.errorOutput;
    // PNG output needs no external tool: frames 0 and 1 are written under six-digit numbers.
    EXPECT_EQ(listing(dir), "a-000000.png\na-000001.png\n");
}

// Frames 75 to 77 at 30 fps: 2.5 s into the pre-roll, over the raster bars,
// whose random generator runs on from frame to frame.
TEST(CaptureTool, SameRangeTwiceGivesIdenticalFramesAndKeysActAfterTheirFrame) {
    std::string dir = scratchDirectory("repeat");
    // %d in the output names takes the frame number since the start of the show, as the names read
    // below show.
    const auto range = with(smallShow, {"--from", "2.5", "--frames", "3"});
    ASSERT_EQ(runCaptureTool(with(range, {"-o", dir + "/a_%d.png"})).exitCode, 0);
    ASSERT_EQ(runCaptureTool(with(range, {"-o", dir + "/b_%d.png"})).exitCode, 0);
    // The third run presses F1 at 2.5 s; the first two runs differ only in their output names.
    ASSERT_EQ(runCaptureTool(with(range, {"--key", "2.5:F1", "-o", dir + "/k_%d.png"})).exitCode, 0);
    for (int frame = 75; frame <= 77; ++frame) {
        Picture a = readPng(dir + "/a_" + std::to_string(frame) + ".png");
        Picture b = readPng(dir + "/b_" + std::to_string(frame) + ".png");
        Picture k = readPng(dir + "/k_" + std::to_string(frame) + ".png");
        ASSERT_FALSE(a.empty());
        EXPECT_EQ(a.width, 128);
        EXPECT_EQ(a.height, 96);
        EXPECT_TRUE(a.rgb == b.rgb) << "frame " << frame << " differs between two captures";
        // F1 at 2.5 s is handled after frame 75: the overlay shows from 76 on.
        if (frame == 75) {
            EXPECT_TRUE(a.rgb == k.rgb);
        } else {
            EXPECT_FALSE(a.rgb == k.rgb) << "no overlay in frame " << frame;
        }
    }
    // Frames 75 and 76 must differ, or two identical runs would prove nothing about a picture that
    // changes.
    EXPECT_FALSE(readPng(dir + "/a_75.png").rgb == readPng(dir + "/a_76.png").rgb);
    // No .part file survives a finished run.
    EXPECT_EQ(listing(dir).find(".part"), std::string::npos);
}

TEST(CaptureTool, EscapeEndsTheCaptureBeforeItsFrame) {
    std::string dir = scratchDirectory("escape");
    // Escape at 1.1 s at 30 fps is frame 33, so of the 10 frames asked for from frame 30 only 30,
    // 31 and 32 are written, and the run still exits with 0.
    CommandResult r = runCaptureTool(with(smallShow, {"--from", "1", "--frames", "10", "--key", "1.1:Escape",
                                                      "-o", dir + "/e.png"}));
    EXPECT_EQ(r.exitCode, 0) << r.errorOutput;
    EXPECT_EQ(listing(dir), "e-000030.png\ne-000031.png\ne-000032.png\n");
}

// Prints one line per stream with values only, separated by |; the checks below expect codec name,
// type, pixel format, frame rate and frame count in that order.
std::string probeStreams(const std::string& file) {
    std::string out;
    std::FILE* p = ::popen(("ffprobe -v error -show_entries stream=codec_type,codec_name,pix_fmt,r_frame_rate,nb_frames "
                            "-of compact=nokey=1 '" + file + "'").c_str(), "r");
    char line[512];
    while (p && std::fgets(line, sizeof line, p)) out += line;
    if (p) ::pclose(p);
    return out;
}

TEST(CaptureTool, VideoHasPictureAndMusicAndIsSilentWithoutMusic) {
    if (findOnPath("ffmpeg").empty() || findOnPath("ffprobe").empty()) GTEST_SKIP() << "no ffmpeg";
    std::string dir = scratchDirectory("video");
    CommandResult r = runCaptureTool({"-s", "128x96", "-r", "30000/1001", "--from", "3.5", "--frames", "30",
                                      "-o", dir + "/show.mp4"});
    ASSERT_EQ(r.exitCode, 0) << r.errorOutput;
    std::string streams = probeStreams(dir + "/show.mp4");
    // The video stream must be H.264, yuv420p, at 30000/1001, with exactly the 30 frames asked
    // for.
    EXPECT_NE(streams.find("h264|video|yuv420p|30000/1001|30"), std::string::npos) << streams;
    EXPECT_NE(streams.find("aac|audio"), std::string::npos) << streams;

    // Without music.mp3 in the working directory: a warning and no sound.
    CommandResult silent = runCaptureTool({"-s", "128x96", "-r", "30", "--frames", "5", "-o", dir + "/silent.mkv"}, dir);
    ASSERT_EQ(silent.exitCode, 0) << silent.errorOutput;
    // This run happens in dir, which has no music.mp3: it still succeeds, with a warning.
    EXPECT_NE(silent.errorOutput.find("warning: music.mp3"), std::string::npos) << silent.errorOutput;
    // The file has no audio stream at all, rather than a silent one.
    EXPECT_EQ(probeStreams(dir + "/silent.mkv").find("audio"), std::string::npos);
    EXPECT_NE(probeStreams(dir + "/silent.mkv").find("h264|video"), std::string::npos);
    EXPECT_EQ(listing(dir), "show.mp4\nsilent.mkv\n");
}


// The video's frames decoded back to RGB, top row first, as the PNGs are.
std::vector<Picture> decodeVideo(const std::string& file, int width, int height) {
    // ffmpeg turns the first video stream into packed RGB using the BT.709 TV-range matrix,
    // passing frames through without dropping or repeating any.
    std::vector<Picture> frames;
    std::FILE* p = ::popen(("ffmpeg -v error -nostdin -i '" + file +
                            "' -map 0:v:0 -fps_mode passthrough -vf scale=in_color_matrix=bt709:in_range=tv"
                            " -f rawvideo -pix_fmt rgb24 -")
                               .c_str(),
                           "r");
    // A failed popen gives no frames, which the caller's frame count check then catches.
    if (!p) return frames;
    // Each full read of width x height x 3 bytes becomes a frame; a short final read ends the
    // loop.
    Picture frame{width, height, std::vector<uint8_t>(size_t(width) * size_t(height) * 3)};
    while (std::fread(frame.rgb.data(), 1, frame.rgb.size(), p) == frame.rgb.size()) frames.push_back(frame);
    ::pclose(p);
    return frames;
}

double meanDifference(const Picture& a, const Picture& b) {
    double sum = 0.0;
    // Mean absolute difference per byte, on a 0 to 255 scale; both pictures must be the same size.
    for (size_t i = 0; i < a.rgb.size(); ++i) sum += std::abs(int(a.rgb[i]) - int(b.rgb[i]));
    return sum / double(a.rgb.size());
}

Picture upsideDown(const Picture& p) {
    Picture flipped = p;
    // Row y of the result is copied from row height - 1 - y, which turns the picture upside down.
    const size_t row = size_t(p.width) * 3;
    for (int y = 0; y < p.height; ++y)
        std::copy_n(p.rgb.begin() + std::ptrdiff_t(row * size_t(p.height - 1 - y)), row,
                    flipped.rgb.begin() + std::ptrdiff_t(row * size_t(y)));
    return flipped;
}

// The frames reach the encoder bottom row first and are flipped there: each
// decoded frame is nearest to the PNG of its own frame, the right way up.
// Frames 75 to 78 at 30 fps: raster bars that move from frame to frame.
TEST(CaptureTool, VideoFramesAreUprightAndInOrder) {
    if (findOnPath("ffmpeg").empty()) GTEST_SKIP() << "no ffmpeg";
    std::string dir = scratchDirectory("video-frames");
    const auto range = with(smallShow, {"--from", "2.5", "--frames", "4"});
    ASSERT_EQ(runCaptureTool(with(range, {"-o", dir + "/f_%d.png"})).exitCode, 0);
    ASSERT_EQ(runCaptureTool(with(range, {"-o", dir + "/v.mkv"})).exitCode, 0);
    std::vector<Picture> video = decodeVideo(dir + "/v.mkv", 128, 96);
    // The video holds exactly the 4 frames asked for, no more and no fewer.
    ASSERT_EQ(video.size(), 4u);
    for (size_t i = 0; i < video.size(); ++i) {
        const double own = meanDifference(video[i], readPng(dir + "/f_" + std::to_string(75 + i) + ".png"));
        // H.264 with half-size colour keeps a small picture with sharp bars
        // within about 7 levels; upside down it is 30 to 40 off, another
        // frame 16 to 25.
        EXPECT_LT(own, 10.0) << "frame " << 75 + i;
        // The upside-down PNG must match clearly worse, by more than twice the own difference plus
        // 4.
        EXPECT_GT(meanDifference(video[i], upsideDown(readPng(dir + "/f_" + std::to_string(75 + i) + ".png"))),
                  2.0 * own + 4.0)
            << "frame " << 75 + i << " upside down";
        // Every other frame's PNG must match worse than its own, so the frames are neither
        // shuffled nor shifted.
        for (size_t j = 0; j < video.size(); ++j) {
            if (j == i) continue;
            EXPECT_LT(own, meanDifference(video[i], readPng(dir + "/f_" + std::to_string(75 + j) + ".png")))
                << "video frame " << 75 + i << " looks like PNG frame " << 75 + j;
        }
    }
}

}  // namespace
