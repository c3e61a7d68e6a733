// The Windows sound devices: the arithmetic of the waveOut position (the
// 32-bit counter's wraps and resets, and which count tells the frames not
// yet heard) and of the WASAPI clock, then the real WASAPI and waveOut paths
// where this machine has a sound output (under Wine: a PulseAudio server in
// PULSE_SERVER or the session's runtime folder, or an ALSA card); without
// one those tests are skipped.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstdio>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "audio/sound_device.h"
#include "audio/stream_mixer.h"
#include "backends/win32/wasapi_position.h"
#include "backends/win32/wave_out_position.h"
#include "backends/win32/win32_backend.h"

namespace {

constexpr int rate = 44100;
constexpr int bufferFrames = 1024;  // the device's buffer size

// One step fed to a PlayedFrameCounter: a reading, or the device's reset.
struct Reading {
    enum Kind { Samples, Bytes, Reset } kind;
    uint32_t value = 0;
    int64_t expectedFrames = 0;
};

TEST(WaveOutPosition, TheCounterUnfoldsWrapsIgnoresStepsBackAndStartsAgainAtAReset) {
    const struct {
        const char* name;
        std::vector<Reading> readings;
    } cases[] = {
        {"samples count frames", {{Reading::Samples, 0, 0}, {Reading::Samples, 441, 441}, {Reading::Samples, 5000, 5000}}},
        // 2^32 samples: 27 hours at 44100 Hz, reached in steps under 2^31.
        {"samples across the 32-bit wrap",
         {{Reading::Samples, 0x60000000, 0x60000000},
          {Reading::Samples, 0xc0000000, 0xc0000000},
          {Reading::Samples, 0xffffff00, 0xffffff00},
          {Reading::Samples, 0x100, 0x100000100},
          {Reading::Samples, 0x60000000, 0x160000000}}},
        // Four bytes a frame; the byte counter wraps after 2^30 frames.
        {"bytes across the 32-bit wrap",
         {{Reading::Bytes, 4096, 1024},
          {Reading::Bytes, 0x80000000, 0x20000000},
          {Reading::Bytes, 0xfffffff0, 0x3ffffffc},
          {Reading::Bytes, 0x10, 0x40000004}}},
        {"a step back leaves the count", {{Reading::Samples, 1000, 1000}, {Reading::Samples, 900, 1000}, {Reading::Samples, 1100, 1100}}},
        {"a reset counts from 0 again",
         {{Reading::Samples, 0x60000000, 0x60000000},
          {Reading::Samples, 0xc0000000, 0xc0000000},
          {Reading::Reset},
          {Reading::Samples, 300, 300}}},
        {"a reset far past a wrap",
         {{Reading::Samples, 0x60000000, 0x60000000},
          {Reading::Samples, 0xc0000000, 0xc0000000},
          {Reading::Samples, 0x10, 0x100000010},
          {Reading::Reset},
          {Reading::Samples, 2048, 2048}}},
        {"an answer in another unit is taken as it stands", {{Reading::Samples, 1000, 1000}, {Reading::Bytes, 8000, 2000}}},
    };
    for (const auto& c : cases) {
        PlayedFrameCounter counter(4);
        for (size_t i = 0; i < c.readings.size(); ++i) {
            const Reading& r = c.readings[i];
            if (r.kind == Reading::Reset) {
                counter.reset();
                continue;
            }
            const PositionUnit unit = r.kind == Reading::Bytes ? PositionUnit::Bytes : PositionUnit::Samples;
            EXPECT_EQ(counter.read(unit, r.value), r.expectedFrames) << c.name << ", reading " << i;
        }
    }
}

TEST(WaveOutPosition, APlayingPositionTellsTheQueueAndAPositionAheadOfTheBuffersDoesNot) {
    const struct {
        const char* name;
        int64_t written, held;
        std::optional<int64_t> played;
        int64_t expected;
    } cases[] = {
        {"no position: the buffers held", 8192, 3072, std::nullopt, 3072},
        {"into the first buffer held", 8192, 3072, 5120 + 300, 8192 - 5420},
        {"just past the buffers handed back", 8192, 3072, 5120, 3072},
        // The device played the first held buffer but has not handed it back yet.
        {"a whole held buffer played", 8192, 3072, 5120 + 1024, 3072},
        // Wine: everything written counts as played.
        {"everything written", 8192, 3072, 8192, 3072},
        // A driver that hands buffers back once it has copied them.
        {"behind the buffers handed back", 8192, 0, 6000, 2192},
        {"past what was written", 8192, 0, 8200, 0},
        {"the first buffer after a reset", 0, 0, 0, 0},
        {"the second buffer after a reset, Wine", 1024, 1024, 1024, 1024},
    };
    for (const auto& c : cases)
        EXPECT_EQ(framesNotYetHeard(c.written, c.held, c.played, bufferFrames), c.expected) << c.name;
}

// The queue through a device's life: Wine's device, whose position runs a
// whole queue ahead, then a halt, then a device whose position is a playing
// position. Each step is one refill: the position read, the buffers held,
// the frames waiting, and the buffer written.
TEST(WaveOutPosition, TheQueueCountsWrittenAndPlayedFramesFromEachReset) {
    const struct Step {
        const char* name;
        std::optional<uint32_t> samples;  // the position read; none: the device cannot tell
        int64_t held;
        int64_t expected;
        bool reset = false;  // waveOutReset before the step
    } steps[] = {
        {"first buffer", 0, 0, 0},
        {"second buffer, Wine has copied the first", 1024, 1024, 1024},
        {"third", 2048, 2048, 2048},
        {"fourth", 3072, 3072, 3072},
        {"a buffer handed back", 4096, 3072, 3072},
        {"no position", std::nullopt, 3072, 3072},
        {"first buffer after a reset", 0, 0, 0, true},
        {"second, a playing position", 300, 1024, 724},
        {"third", 1000, 2048, 1048},
        {"fourth, the first buffer played and handed back", 1100, 2048, 1972},
    };
    WaveOutQueue queue(bufferFrames, 4);
    for (const Step& step : steps) {
        if (step.reset) queue.reset();
        std::optional<PositionReading> position;
        if (step.samples) position = PositionReading{PositionUnit::Samples, *step.samples};
        EXPECT_EQ(queue.framesWaiting(position, step.held), step.expected) << step.name;
        queue.wrote(bufferFrames);
    }
}

TEST(WasapiPosition, TheClockScalesToTheMixersRateWhateverItCountsIn) {
    const struct {
        const char* name;
        uint64_t position, frequency;
        int64_t expected;
    } cases[] = {
        {"frames at the mixer's rate", 1024, 44100, 1024},
        {"bytes: the frequency is the byte rate", 4096, 44100 * 4, 1024},
        {"frames of a converted rate", 48000 + 24000, 48000, 44100 + 22050},
        {"a part frame rounds down", 3, 44100 * 4, 0},
        {"a clock without a frequency", 5000, 0, 0},
        // A 10 MHz clock after 3 years: position x rate would overflow 64 bits.
        {"a long run", uint64_t{946080000000000}, 10000000, int64_t{4172212800000}},
    };
    for (const auto& c : cases) EXPECT_EQ(clockFrames(c.position, c.frequency, rate), c.expected) << c.name;
}

// The queue through a device's life: it starts and the sound server takes
// a burst, plays, runs dry while its clock counts the silence, is reset, and
// plays again. Each step is one write: the clock's frames read, the frames
// of time since the start, the frames waiting, and the frames written.
TEST(WasapiPosition, TheQueueIsTheUnplayedFramesNeitherAheadOfTimeNorCountingSilence) {
    const struct Step {
        const char* name;
        int64_t clock, sinceStart, expected, writes;
        bool reset = false;  // IAudioClient::Reset before the step
    } steps[] = {
        {"the first write, before the start", 0, 0, 0, 2205},
        {"the server took a burst at the start", 2205, 100, 2105, 441},
        {"a period played", 2646, 2646, 0, 441},
        {"a clock that cannot tell keeps the count", 2646, 3000, 441, 441},
        // 1000 frames of silence played after the written ones ran out.
        {"a dry device's clock runs on", 4528, 5000, 0, 2205},
        {"the silence stays left out", 4528 + 441, 5441, 2205 - 441, 441},
        {"it counts from 0 after a reset", 0, 0, 0, 2205, true},
        {"and plays on", 500, 600, 1705, 500},
        {"a clock that passes the time since the start", 1500, 1000, 1705, 0},
    };
    WasapiQueue queue;
    for (const Step& step : steps) {
        if (step.reset) queue.reset();
        EXPECT_EQ(queue.framesWaiting(step.clock, step.sinceStart), step.expected) << step.name;
        queue.wrote(step.writes);
    }
}

double steadySeconds() {
    using namespace std::chrono;
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}

// Samples the stream's heard position for `seconds` after it starts to
// play: for a device no faster than real time it stays `lag` frames behind
// the time since the play. Returns the frames heard at the end.
int64_t playAndWatch(StreamMixer& mixer, SoundDevice& device, StreamId stream, double seconds, int64_t lag) {
    const int64_t from = mixer.positionFrames(stream);
    const double start = steadySeconds();
    EXPECT_TRUE(mixer.play(stream));
    device.resume();
    double elapsed = 0.0;
    int64_t heard = 0;
    while (elapsed < seconds) {
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
        heard = mixer.positionFrames(stream) - from;
        elapsed = steadySeconds() - start;
        const int64_t bound = std::max<int64_t>(static_cast<int64_t>(elapsed * rate) - lag, 0);
        if (heard > bound) {
            ADD_FAILURE() << heard << " frames heard " << elapsed * 1000 << " ms after the play, more than "
                          << bound;
            break;
        }
    }
    EXPECT_TRUE(mixer.stop(stream));
    device.halt();
    return heard;
}

// The real devices: each twice played and halted (a reset sets the
// device's position back to 0, and the counts with it), each time never
// ahead of the sound and moving on. The device plays a second first, so
// that frames written before a halt would outweigh those after it if the
// counts did not start again. A device slower than real time (a sound
// server's null sink here plays at about 80 %, and starts late) must still
// reach a quarter of real time.
//
// waveOut: a played stream's first frame goes behind the three buffers the
// device still holds, of which at most one can be partly played, so the
// position stays a buffer behind. WASAPI: after a halt the device starts
// empty and its clock from 0, so the position may only not run ahead.
TEST(SoundDevices, ThePositionStaysBehindTheSoundAndMovesOnAfterEachHalt) {
    const struct {
        const char* name;
        SoundDeviceOpener open;
        int64_t lag;
    } devices[] = {
        {"WASAPI", openWasapiDevice, 0},
        {"waveOut", openWaveOutDevice, bufferFrames},
    };
    int opened = 0;
    for (const auto& d : devices) {
        SCOPED_TRACE(d.name);
        StreamMixer mixer(rate, steadySeconds, false);
        std::unique_ptr<SoundDevice> device = d.open(mixer);
        if (!device) {
            std::printf("%s: no sound output, skipped\n", d.name);
            continue;
        }
        ++opened;
        const StreamId stream = mixer.add(std::vector<int16_t>(10 * rate * 2, 0), false);
        ASSERT_NE(stream, 0u);
        std::this_thread::sleep_for(std::chrono::seconds(1));
        for (int round = 0; round < 2; ++round) {
            const double watched = 0.6;
            const int64_t heard = playAndWatch(mixer, *device, stream, watched, d.lag);
            EXPECT_GE(heard, static_cast<int64_t>((watched - 0.2) * rate / 4)) << "round " << round;
            std::this_thread::sleep_for(std::chrono::milliseconds(100));  // the feeder refills the dropped buffers
        }
    }
    // Run against a sound server of the test's own, the skip would hide an
    // output that no longer opens.
    if (std::getenv("CINDERVEIL_EXPECT_SOUND_OUTPUT")) {
        EXPECT_EQ(opened, 2) << "with a sound server running";
    }
    if (opened == 0) GTEST_SKIP() << "no sound output";
}

}  // namespace
