// The music stream layer: exact gapless lengths, the bad-file table, the
// heard position on the silent output and behind a simulated sound device,
// stop, loop and release. The MP3s are made at run time with sox and lame.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "audio/mp3_decoder.h"
#include "audio/music_stream.h"
#include "audio/stream_mixer.h"
#include "tests/music_bad_files.h"

namespace fs = std::filesystem;

namespace {

using namespace music_test;

constexpr int rate = 44100;
constexpr int64_t toneFrames = 2 * rate; // every generated file lasts 2 s
constexpr int64_t bytesPerFrame = 4;

double fakeNow = 0.0;
double fakeClock() { return fakeNow; }

void run(const std::string& command) {
    ASSERT_EQ(std::system((command + " >/dev/null 2>&1").c_str()), 0) << command;
}

// One set of files for the whole suite: a stereo sweep (its alignment is
// unambiguous, unlike a steady tone), a mono 22050 Hz tone and the bad ones.
class MusicFiles : public testing::Test {
protected:
    static void SetUpTestSuite() {
        char pattern[] = "/tmp/cinderveil-music-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir = pattern;
        std::string d = dir.string() + "/";
        run("sox -n -r 44100 -c 2 -b 16 " + d + "sweep.wav synth 2 sine 300-3000 gain -3");
        run("sox " + d + "sweep.wav -t raw -e signed -b 16 -L " + d + "sweep.raw");
        run("lame --quiet -b 128 " + d + "sweep.wav " + d + "sweep.mp3");
        run("sox -n -r 22050 -c 1 -b 16 " + d + "mono.wav synth 2 sine 440 gain -3");
        run("lame --quiet -b 64 " + d + "mono.wav " + d + "mono22050.mp3");

        writeBadMusicFiles(dir, readBytes(dir / "sweep.mp3"), readBytes(dir / "sweep.wav"));
        // Opening a FIFO for reading would wait for a writer forever.
        ASSERT_EQ(mkfifo((dir / "fifo.mp3").c_str(), 0600), 0);
    }

    static void TearDownTestSuite() { fs::remove_all(dir); }

    void SetUp() override { fakeNow = 1000.0; }

    void TearDown() override {
        musicCloseOutput();
        musicReplaceClock(nullptr);
    }

    static std::string path(const char* name) { return (dir / name).string(); }

    static fs::path dir;
};

fs::path MusicFiles::dir;

TEST_F(MusicFiles, DecodesGaplesslyToTheSourcesExactLengthAndAlignment) {
    DecodedAudio audio = decodeMp3File(path("sweep.mp3").c_str(), rate);
    ASSERT_EQ(audio.failure, DecodeFailure::None) << audio.reason;
    EXPECT_EQ(audio.frames(), toneFrames);

    // The encoder's delay is gone: the decoded sweep lines up with the WAV
    // at lag 0 and nowhere else within the usual delays of an MP3 encoder.
    std::vector<char> raw = readBytes(dir / "sweep.raw");
    ASSERT_EQ(raw.size(), static_cast<size_t>(toneFrames * bytesPerFrame));
    const int16_t* source = reinterpret_cast<const int16_t*>(raw.data());
    auto correlation = [&](int lag) {
        double sum = 0.0;
        for (int64_t frame = 4000; frame < 12000; ++frame)
            sum += double(source[frame * 2]) * audio.samples[(frame + lag) * 2];
        return sum;
    };
    int bestLag = 0;
    for (int lag = -2000; lag <= 2000; ++lag)
        if (correlation(lag) > correlation(bestLag)) bestLag = lag;
    EXPECT_EQ(bestLag, 0);
}

TEST_F(MusicFiles, ReportsLengthInBytesAndSeconds) {
    ASSERT_TRUE(musicOpenSilentOutput(rate));
    MusicHandle stream = musicCreateStream(path("sweep.mp3").c_str(), true);
    ASSERT_NE(stream, 0u);
    EXPECT_EQ(musicLengthBytes(stream), toneFrames * bytesPerFrame);
    EXPECT_DOUBLE_EQ(musicBytesToSeconds(stream, musicLengthBytes(stream)), 2.0);
    EXPECT_TRUE(musicFree(stream));
}

class BadFiles : public MusicFiles, public testing::WithParamInterface<BadFileCase> {};

TEST_P(BadFiles, EitherPlayWhatDecodesOrFailWithOneLine) {
    expectPlaysWhatDecodesOrFailsWithOneLine(GetParam(), path(GetParam().name), rate);
}

// Linux also meets a FIFO under the music's name.
std::vector<BadFileCase> linuxBadFileCases() {
    std::vector<BadFileCase> cases = sharedBadFileCases(toneFrames);
    cases.push_back({"fifo.mp3", false, 0, 0});
    return cases;
}

INSTANTIATE_TEST_SUITE_P(MusicStream, BadFiles, testing::ValuesIn(linuxBadFileCases()), badFileTestName);

TEST_F(MusicFiles, SilentOutputFollowsTheClockStopsAndWrapsOnLoop) {
    musicReplaceClock(&fakeClock);
    ASSERT_TRUE(musicOpenSilentOutput(rate));
    MusicHandle looping = musicCreateStream(path("sweep.mp3").c_str(), true);
    MusicHandle once = musicCreateStream(path("sweep.mp3").c_str(), false);
    ASSERT_NE(looping, 0u);
    ASSERT_NE(once, 0u);
    auto seconds = [](MusicHandle stream) { return musicBytesToSeconds(stream, musicPositionBytes(stream)); };

    EXPECT_EQ(musicPositionBytes(looping), 0);
    fakeNow += 5.0; // nothing moves before play
    EXPECT_EQ(musicPositionBytes(looping), 0);

    ASSERT_TRUE(musicPlay(looping));
    ASSERT_TRUE(musicPlay(once));
    EXPECT_EQ(musicPositionBytes(looping), 0);
    fakeNow += 0.5;
    EXPECT_DOUBLE_EQ(seconds(looping), 0.5);
    fakeNow += 1.25;
    EXPECT_DOUBLE_EQ(seconds(looping), 1.75);
    fakeNow += 0.5; // 2.25 s: past the end
    EXPECT_DOUBLE_EQ(seconds(looping), 0.25);
    EXPECT_DOUBLE_EQ(seconds(once), 2.0);

    // Stop holds the position, and play goes on from it.
    ASSERT_TRUE(musicStop(looping));
    fakeNow += 10.0;
    EXPECT_DOUBLE_EQ(seconds(looping), 0.25);
    ASSERT_TRUE(musicPlay(looping));
    fakeNow += 0.5;
    EXPECT_DOUBLE_EQ(seconds(looping), 0.75);
}

TEST_F(MusicFiles, FreedStreamsFailAndHandlesAreNotReused) {
    ASSERT_TRUE(musicOpenSilentOutput(rate));
    MusicHandle stream = musicCreateStream(path("sweep.mp3").c_str(), true);
    ASSERT_NE(stream, 0u);
    EXPECT_TRUE(musicPlay(stream));
    EXPECT_TRUE(musicStop(stream));
    EXPECT_TRUE(musicFree(stream));
    EXPECT_FALSE(musicFree(stream));
    EXPECT_FALSE(musicPlay(stream));
    EXPECT_FALSE(musicStop(stream));
    EXPECT_EQ(musicPositionBytes(stream), -1);
    EXPECT_EQ(musicLengthBytes(stream), -1);
    EXPECT_FALSE(musicFree(0));

    MusicHandle next = musicCreateStream(path("sweep.mp3").c_str(), true);
    EXPECT_NE(next, 0u);
    EXPECT_NE(next, stream);
    EXPECT_EQ(musicPositionBytes(stream), -1);
}

TEST_F(MusicFiles, NothingOpensBeforeTheOutputAndDummyDriverIsNotAClock) {
    EXPECT_EQ(musicCreateStream(path("sweep.mp3").c_str(), true), 0u);
    EXPECT_FALSE(musicOpenOutput(0));

    // SDL's dummy driver runs fast, so it counts as no output at all: one
    // line of ours and nothing from SDL. (The sound server, which the
    // desktop's opener tries first, is named where none answers.)
    const char* savedDriver = std::getenv("SDL_AUDIODRIVER");
    const char* savedServer = std::getenv("PULSE_SERVER");
    std::string previousDriver = savedDriver ? savedDriver : "";
    std::string previousServer = savedServer ? savedServer : "";
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    setenv("PULSE_SERVER", ("unix:" + (dir / "no-server").string()).c_str(), 1);
    testing::internal::CaptureStderr();
    EXPECT_TRUE(musicOpenOutput(rate));
    std::string errors = testing::internal::GetCapturedStderr();
    if (savedDriver) setenv("SDL_AUDIODRIVER", previousDriver.c_str(), 1);
    else unsetenv("SDL_AUDIODRIVER");
    if (savedServer) setenv("PULSE_SERVER", previousServer.c_str(), 1);
    else unsetenv("PULSE_SERVER");
    EXPECT_EQ(errors, "cinderveil: no audio output; playing silently\n");
    EXPECT_NE(musicCreateStream(path("sweep.mp3").c_str(), true), 0u);
}

TEST_F(MusicFiles, SilentOutputKeepsRealTime) {
    ASSERT_TRUE(musicOpenSilentOutput(rate));
    MusicHandle stream = musicCreateStream(path("sweep.mp3").c_str(), true);
    ASSERT_NE(stream, 0u);
    using Clock = std::chrono::steady_clock;
    // Each reading is bracketed by two clock reads taken close together, so
    // a busy machine cannot slip time in between the two.
    struct Reading {
        Clock::time_point time;
        int64_t bytes;
    };
    auto read = [&] {
        for (int attempt = 1;; ++attempt) {
            Clock::time_point before = Clock::now();
            int64_t bytes = musicPositionBytes(stream);
            Clock::time_point after = Clock::now();
            if (after - before < std::chrono::microseconds(200) || attempt == 1000)
                return Reading{before + (after - before) / 2, bytes};
        }
    };
    ASSERT_TRUE(musicPlay(stream));
    Reading first = read();
    Reading last = first;
    int64_t heardBytes = 0;
    // Short steps, so the loop's wrap can be undone between two readings.
    while (last.time - first.time < std::chrono::milliseconds(1500)) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        Reading next = read();
        int64_t length = musicLengthBytes(stream);
        heardBytes += ((next.bytes - last.bytes) % length + length) % length;
        last = next;
    }
    double heard = musicBytesToSeconds(stream, heardBytes);
    double elapsed = std::chrono::duration<double>(last.time - first.time).count();
    EXPECT_NEAR(heard / elapsed, 1.0, 0.01) << heard << " s heard in " << elapsed << " s";
}

// A sound device simulated in step with the fake clock: it has played
// `rate` frames a second since time 0, and it asks for each buffer of
// `chunk` frames when `queue` frames are left in it, or a little later when
// the callback thread is slow (then fewer are left).
class SimulatedDevice : public testing::Test {
protected:
    int chunk = 1024;
    int64_t queue = 2 * chunk;
    static constexpr int64_t streamFrames = 30000;

    void SetUp() override { fakeNow = 0.0; }

    static std::vector<int16_t> rampSamples() {
        std::vector<int16_t> samples(streamFrames * 2);
        for (int64_t frame = 0; frame < streamFrames; ++frame) {
            samples[frame * 2] = static_cast<int16_t>(frame);
            samples[frame * 2 + 1] = static_cast<int16_t>(-frame);
        }
        return samples;
    }

    // Time at which buffer `index` (counted from the device's start) is asked for.
    double callbackTime(int64_t index, double lateness) const {
        return static_cast<double>(index * chunk - queue) / rate + lateness;
    }

    std::vector<int16_t> fillBuffer(StreamMixer& mixer) {
        std::vector<int16_t> out(chunk * 2, 0);
        mixer.fill(out.data(), chunk, queue);
        return out;
    }
};

// The device's buffer and queue: SDL's (two buffers of 1024 frames), and a
// sound server's that asks for small pieces while a slow sink (a Bluetooth
// headset) holds 230 ms.
struct DeviceShape {
    const char* name;
    int chunk;
    int64_t queue;
};

class DeviceShapes : public SimulatedDevice, public testing::WithParamInterface<DeviceShape> {
protected:
    void SetUp() override {
        SimulatedDevice::SetUp();
        chunk = GetParam().chunk;
        queue = GetParam().queue;
    }
};

INSTANTIATE_TEST_SUITE_P(SimulatedDevice, DeviceShapes,
                         testing::Values(DeviceShape{"TwoBuffersQueued", 1024, 2048},
                                         DeviceShape{"SmallBuffersBeforeASlowSink", 256, 40 * 256}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_P(DeviceShapes, PositionIsNeverAheadOfTheSoundAndWrapsOnLoop) {
    StreamMixer mixer(rate, &fakeClock, false);
    StreamId stream = mixer.add(rampSamples(), true);
    ASSERT_NE(stream, 0u);

    std::mt19937 generator(7);
    std::uniform_real_distribution<double> lateness(0.0, 0.004);
    const int64_t firstBuffer = 10; // the device played silence before
    fakeNow = callbackTime(firstBuffer, 0.0) - 0.001;
    ASSERT_TRUE(mixer.play(stream));
    EXPECT_EQ(mixer.positionFrames(stream), 0);

    int64_t previous = 0;
    int wraps = 0;
    double called = callbackTime(firstBuffer, lateness(generator));
    // Enough buffers to pass the end three times, and some.
    const int64_t buffers = (3 * streamFrames + queue) / chunk + 10;
    for (int64_t buffer = firstBuffer; buffer < firstBuffer + buffers; ++buffer) {
        // A late next callback leaves the position waiting at the end of
        // what this one can have played.
        double next = callbackTime(buffer + 1, lateness(generator));
        fakeNow = called;
        std::vector<int16_t> out = fillBuffer(mixer);
        // The buffer carries the stream on from where the last one ended.
        int64_t expectedFirst = ((buffer - firstBuffer) * chunk) % streamFrames;
        EXPECT_EQ(out[0], static_cast<int16_t>(expectedFirst));
        EXPECT_EQ(out[1], static_cast<int16_t>(-expectedFirst));

        for (double t = called; t < next; t += 0.0037) {
            fakeNow = t;
            // Stream frames the listener has really heard by now.
            int64_t truth = std::max<int64_t>(0, static_cast<int64_t>(t * rate) - firstBuffer * chunk);
            int64_t reported = mixer.positionFrames(stream);
            ASSERT_GE(reported, 0);
            ASSERT_LT(reported, streamFrames);
            int64_t behind = ((truth - reported) % streamFrames + streamFrames) % streamFrames;
            // Behind only by the callback's delay.
            EXPECT_LE(behind, 0.0045 * rate) << "at " << t << " s";
            if (reported < previous) {
                ++wraps;
                EXPECT_GT(previous, streamFrames - 2 * chunk) << "went back before the end";
                EXPECT_LT(reported, 2 * chunk) << "wrapped to somewhere else than the start";
            }
            previous = reported;
        }
        called = next;
    }
    EXPECT_EQ(wraps, 3);
}

TEST_F(SimulatedDevice, StopSilencesAtOnceAndPlayResumesFromWhatWasHeard) {
    StreamMixer mixer(rate, &fakeClock, false);
    StreamId stream = mixer.add(rampSamples(), false);
    mixer.setVolume(0.5f);
    fakeNow = callbackTime(0, 0.0);
    ASSERT_TRUE(mixer.play(stream));
    for (int64_t buffer = 0; buffer < 8; ++buffer) {
        fakeNow = callbackTime(buffer, 0.0);
        std::vector<int16_t> out = fillBuffer(mixer);
        EXPECT_EQ(out[2 * 100], static_cast<int16_t>(std::lround(0.5 * (buffer * chunk + 100))));
    }
    fakeNow = callbackTime(8, 0.0) - 0.002;
    int64_t heard = mixer.positionFrames(stream);
    ASSERT_GT(heard, 0);
    ASSERT_TRUE(mixer.stop(stream));

    fakeNow = callbackTime(8, 0.0);
    std::vector<int16_t> out = fillBuffer(mixer);
    EXPECT_EQ(std::count(out.begin(), out.end(), 0), static_cast<long>(out.size()));
    fakeNow += 3.0;
    EXPECT_EQ(mixer.positionFrames(stream), heard);

    mixer.setVolume(1.0f);
    ASSERT_TRUE(mixer.play(stream));
    out = fillBuffer(mixer);
    EXPECT_EQ(out[0], static_cast<int16_t>(heard));
    EXPECT_EQ(mixer.positionFrames(stream), heard); // not heard yet: still queued behind
}

// A decoder that has fallen behind: of a ramp it has decoded `ready` frames.
class LateSource : public PcmSource {
public:
    int64_t ready = 0;
    int64_t lengthFrames() const override { return 30000; }
    bool loops() const override { return false; }
    int read(int16_t* out, int frames) override {
        int count = static_cast<int>(std::clamp<int64_t>(ready - next_, 0, frames));
        for (int i = 0; i < count; ++i, ++next_) {
            out[i * 2] = static_cast<int16_t>(next_);
            out[i * 2 + 1] = static_cast<int16_t>(-next_);
        }
        return count;
    }
    void restartAt(int64_t frame) override { next_ = frame; }

private:
    int64_t next_ = 0;
};

// The buffers the device plays in place of frames not yet decoded are
// silence, and the position does not count them: it waits at the last
// frame heard, and goes on from there when the sound does.
TEST_F(SimulatedDevice, ASourceThatFallsBehindLeavesSilenceAndThePositionWaits) {
    StreamMixer mixer(rate, &fakeClock, false);
    auto owned = std::make_unique<LateSource>();
    LateSource& source = *owned;
    source.ready = 1500;
    StreamId stream = mixer.add(std::move(owned));
    ASSERT_NE(stream, 0u);
    fakeNow = callbackTime(0, 0.0);
    ASSERT_TRUE(mixer.play(stream));

    // The device plays frame f of its own at time f / rate; the checks
    // fall between the callbacks.
    struct Heard {
        double deviceFrame;
        int64_t position;
    };
    const Heard checks[] = {{1000, 1000}, {1600, 1500}, {3000, 1500}, {4095, 1500}, {4196, 1600}, {5130, 2534}};
    std::vector<std::vector<int16_t>> buffers;
    for (int64_t buffer = 0; buffer < 8; ++buffer) {
        if (buffer == 4) source.ready = 30000; // the decoder catches up
        fakeNow = callbackTime(buffer, 0.0);
        buffers.push_back(fillBuffer(mixer));
        for (Heard heard : checks) {
            double time = (heard.deviceFrame + 0.5) / rate; // clear of rounding
            if (time < callbackTime(buffer, 0.0) || time >= callbackTime(buffer + 1, 0.0)) continue;
            fakeNow = time;
            EXPECT_EQ(mixer.positionFrames(stream), heard.position) << "device frame " << heard.deviceFrame;
        }
    }
    EXPECT_EQ(buffers[1][475 * 2], 1499) << "the last frame decoded";
    EXPECT_EQ(std::count(buffers[1].begin() + 476 * 2, buffers[1].end(), 0), (chunk - 476) * 2);
    EXPECT_EQ(std::count(buffers[3].begin(), buffers[3].end(), 0), chunk * 2);
    EXPECT_EQ(buffers[4][0], 1500) << "on from where it left off";

    EXPECT_TRUE(mixer.anyPlaying());
    ASSERT_TRUE(mixer.stop(stream));
    EXPECT_FALSE(mixer.anyPlaying()) << "the device may drop what it holds";
}

TEST_F(SimulatedDevice, AStreamThatEndsStaysAtItsEndInSilence) {
    StreamMixer mixer(rate, &fakeClock, false);
    StreamId stream = mixer.add(rampSamples(), false);
    ASSERT_TRUE(mixer.play(stream));
    std::vector<int16_t> out;
    for (int64_t buffer = 2; buffer < 40; ++buffer) {
        fakeNow = callbackTime(buffer, 0.0);
        out = fillBuffer(mixer);
    }
    EXPECT_EQ(std::count(out.begin(), out.end(), 0), static_cast<long>(out.size()));
    fakeNow += 1.0;
    EXPECT_EQ(mixer.positionFrames(stream), streamFrames);
    EXPECT_EQ(mixer.add({}, true), 0u) << "a stream without one frame";
}

} // namespace
