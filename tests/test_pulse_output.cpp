// The Linux program's sound output on the sound server's own protocol,
// against private servers (tests/audio/sound_server.sh) of both kinds: the
// sink's monitor hears the music, the music's position follows what is
// heard, a slow (Bluetooth-like) sink's delay shows in the position, halt
// silences the sink at once and resume plays again, a server that vanishes
// leaves the music on the clock, and without a server the output is not
// there, quietly and soon. SDL's output, the fallback, is held to the
// heard sound on the same null sinks.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "audio/music_stream.h"
#include "audio/pcm_source.h"
#include "audio/sound_device.h"
#include "audio/stream_mixer.h"
#include "backends/sdl/pulse_sound_device.h"
#include "backends/sdl/sdl_backend.h"
#include "tests/audio/monitor_recorder.h"
#include "tests/audio/private_sound_server.h"

namespace fs = std::filesystem;

namespace {

constexpr int rate = 44100;
constexpr int loud = 8000;  // the test sounds peak at 16000
constexpr int quiet = 100;  // silence, give or take the server's dither

double steadySeconds() {
    using namespace std::chrono;
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}

void sleepSeconds(double seconds) { std::this_thread::sleep_for(std::chrono::duration<double>(seconds)); }

// `seconds` of stereo silence with a 2 kHz burst of `burstSeconds` every
// `period` seconds from `firstBurst` on; a steady tone when the bursts
// fill the period.
std::vector<int16_t> bursts(double seconds, double firstBurst, double period, double burstSeconds) {
    auto frames = static_cast<size_t>(seconds * rate);
    std::vector<int16_t> samples(frames * 2, 0);
    for (double start = firstBurst; start + burstSeconds <= seconds; start += period) {
        auto first = static_cast<size_t>(start * rate);
        auto last = std::min(frames, first + static_cast<size_t>(burstSeconds * rate));
        for (size_t frame = first; frame < last; ++frame) {
            auto value = static_cast<int16_t>(16000 * std::sin(2 * M_PI * 2000.0 * static_cast<double>(frame) / rate));
            samples[frame * 2] = samples[frame * 2 + 1] = value;
        }
    }
    return samples;
}

// A memory source that counts the frames the output has taken from it.
class CountingSource final : public PcmSource {
public:
    CountingSource(std::vector<int16_t> samples, bool loop, std::atomic<int64_t>& taken)
        : inner_(memoryPcmSource(std::move(samples), loop)), taken_(taken) {}
    int64_t lengthFrames() const override { return inner_->lengthFrames(); }
    bool loops() const override { return inner_->loops(); }
    int read(int16_t* out, int frames) override {
        int got = inner_->read(out, frames);
        taken_ += got;
        return got;
    }
    void restartAt(int64_t frame) override { inner_->restartAt(frame); }

private:
    std::unique_ptr<PcmSource> inner_;
    std::atomic<int64_t>& taken_;
};

// A stream's position, and the frames taken from it, polled.
struct PositionTrace {
    std::vector<double> times;
    std::vector<int64_t> positions;
    std::vector<int64_t> taken;

    // When the position first reached `frame` (between two polls, by the
    // rate), or NaN.
    double timeOf(int64_t frame) const {
        for (size_t i = 0; i < positions.size(); ++i)
            if (positions[i] >= frame) return times[i] - static_cast<double>(positions[i] - frame) / rate;
        return NAN;
    }

    // Seconds of sound taken but not heard yet, on average over the polls
    // whose position lies within [from, to).
    double meanLag(int64_t from, int64_t to) const {
        double sum = 0.0;
        int count = 0;
        for (size_t i = 0; i < positions.size(); ++i)
            if (positions[i] >= from && positions[i] < to) {
                sum += static_cast<double>(taken[i] - positions[i]) / rate;
                ++count;
            }
        return count ? sum / count : NAN;
    }
};

PositionTrace tracePosition(StreamMixer& mixer, StreamId stream, const std::atomic<int64_t>& taken,
                            double seconds) {
    PositionTrace trace;
    double end = steadySeconds() + seconds;
    while (steadySeconds() < end) {
        trace.times.push_back(steadySeconds());
        trace.positions.push_back(mixer.positionFrames(stream));
        trace.taken.push_back(taken);
        std::this_thread::sleep_for(std::chrono::microseconds(500));
    }
    return trace;
}

std::string serverDir(const std::string& name) { return std::string(BINARY_DIR) + "/sound-servers/" + name; }

std::string sinkInputs() {
    std::string output;
    if (FILE* pipe = popen("timeout 5 pactl list sink-inputs 2>&1", "r")) {
        char buffer[4096];
        size_t got;
        while ((got = fread(buffer, 1, sizeof buffer, pipe)) > 0) output.append(buffer, got);
        pclose(pipe);
    }
    return output;
}

// Environment variables set or unset for a scope, and put back after it.
class ScopedEnvironment {
public:
    ScopedEnvironment() = default;
    ScopedEnvironment(const ScopedEnvironment&) = delete;
    ScopedEnvironment& operator=(const ScopedEnvironment&) = delete;
    ~ScopedEnvironment() {
        for (auto entry = saved_.rbegin(); entry != saved_.rend(); ++entry) apply(entry->first, entry->second);
    }
    void set(const std::string& name, const std::optional<std::string>& value) {
        const char* previous = std::getenv(name.c_str());
        saved_.emplace_back(name, previous ? std::optional<std::string>(previous) : std::nullopt);
        apply(name, value);
    }

private:
    static void apply(const std::string& name, const std::optional<std::string>& value) {
        if (value) setenv(name.c_str(), value->c_str(), 1);
        else unsetenv(name.c_str());
    }
    std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

class PulseOutput : public testing::TestWithParam<std::string> {
protected:
    std::string kind() const { return GetParam(); }
};

// The bursts that the position tests play: 50 ms of a tone every 0.5 s.
constexpr double firstBurst = 0.25, burstPeriod = 0.5, burstsLength = 3.0;

struct BurstRun {
    double medianError = NAN; // position reaching a burst less the burst heard, s
    double lag = NAN;         // taken but not heard yet, on average, s
};

// Plays the bursts on the mixer's output while `monitor` records, and
// tells when the position reached each burst against when it was heard
// (`heardAfterMonitor` after the monitor got it): every one within 65 ms
// (a busy machine may hold up a poll or a piece), the median as returned.
// Bursts 2.5 s apart hold the position to the stream's rate as well; a
// server starved of the processor plays slower, and so it should.
BurstRun playBursts(StreamMixer& mixer, MonitorRecorder& monitor, double heardAfterMonitor, double seconds) {
    std::vector<int64_t> burstFrames;
    for (double start = firstBurst; start < burstsLength; start += burstPeriod)
        burstFrames.push_back(static_cast<int64_t>(start * rate));
    std::atomic<int64_t> taken{0};
    StreamId stream = mixer.add(std::make_unique<CountingSource>(
        bursts(burstsLength, firstBurst, burstPeriod, 0.05), false, taken));
    EXPECT_TRUE(mixer.play(stream));
    PositionTrace trace = tracePosition(mixer, stream, taken, seconds);
    EXPECT_TRUE(mixer.remove(stream)); // its source counts into `taken`
    monitor.stop();

    BurstRun run;
    std::vector<double> errors;
    int64_t monitorFrame = 0;
    for (int64_t burst : burstFrames) {
        monitorFrame = monitor.firstLoudFrame(monitorFrame, loud);
        if (monitorFrame < 0) {
            ADD_FAILURE() << "the burst at frame " << burst << " never reached the monitor";
            return run;
        }
        double heard = monitor.timeOfFrame(monitorFrame) + heardAfterMonitor;
        errors.push_back(trace.timeOf(burst) - heard);
        EXPECT_NEAR(errors.back(), 0.0, 0.065) << "the burst at frame " << burst;
        monitorFrame += rate / 10; // past this burst
    }
    std::nth_element(errors.begin(), errors.begin() + errors.size() / 2, errors.end());
    run.medianError = errors[errors.size() / 2];
    run.lag = trace.meanLag(burstFrames.front(), static_cast<int64_t>((burstsLength - 0.1) * rate));
    return run;
}

// The median error allowed: a null sink's monitor gets the sound up to a
// few ms before the sink counts it played. (SDL's old estimate of two
// buffers was 26-43 ms out on a null sink, and hundreds on a slow one.)
constexpr double tolerance = 0.015;

// One sink of the table: its added latency, the monitor that records it,
// and how long after that monitor gets the sound it is heard.
struct SinkCase {
    int latencyMs;
    const char* monitor;
    double heardAfterMonitor;
};

TEST_P(PulseOutput, PlaysAndThePositionFollowsTheHeardSound) {
    // The slow PulseAudio sink tunnels into a null sink whose monitor gets
    // the sound when it is heard; PipeWire's slow sink adds its delay after
    // its own monitor (see tests/audio/sound_server.sh).
    const bool pulse = kind() == "pulse";
    const std::vector<SinkCase> sinks = {
        {0, "cinderveil_sink.monitor", 0.0},
        {200, pulse ? "cinderveil_heard.monitor" : "cinderveil_sink.monitor", pulse ? 0.0 : 0.2},
    };
    double normalLag = NAN;
    for (const SinkCase& sink : sinks) {
        SCOPED_TRACE("sink latency " + std::to_string(sink.latencyMs) + " ms");
        PrivateSoundServer server(kind(), serverDir(kind()), sink.latencyMs);
        ASSERT_TRUE(server.started()) << server.failure();
        StreamMixer mixer(rate, &steadySeconds, false);
        MonitorRecorder monitor(sink.monitor, rate);
        ASSERT_TRUE(monitor.waitForFrames(rate / 10, 5.0)) << "no sound from " << sink.monitor;
        testing::internal::CaptureStderr();
        std::unique_ptr<SoundDevice> device = openSoundDevice(mixer);
        std::string openingWords = testing::internal::GetCapturedStderr();
        ASSERT_TRUE(device);
        EXPECT_EQ(openingWords, "");
        // The desktop's opener took the server's own protocol, not SDL's.
        EXPECT_NE(sinkInputs().find("application.name = \"Cinderveil\""), std::string::npos);

        BurstRun run = playBursts(mixer, monitor, sink.heardAfterMonitor,
                                  burstsLength + sink.latencyMs * 2e-3 + 0.3);
        testing::internal::CaptureStderr();
        device.reset();
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
        EXPECT_NEAR(run.medianError, 0.0, tolerance);

        // What was taken but is not heard yet: the slow sink's delay shows
        // there. (PulseAudio gives a stream on a sink of fixed latency a
        // buffer as long, so there it shows twice.)
        if (sink.latencyMs == 0) {
            normalLag = run.lag;
            EXPECT_LT(run.lag, 0.1);
        } else {
            EXPECT_GT(run.lag - normalLag, sink.latencyMs * 1e-3 - 0.02);
            EXPECT_LT(run.lag - normalLag, sink.latencyMs * 2e-3 + 0.06);
        }
        std::printf("%s, sink latency %d ms: position %+.1f ms from the heard sound (median), "
                    "%.1f ms taken but not heard\n",
                    kind().c_str(), sink.latencyMs, run.medianError * 1000, run.lag * 1000);
    }
}

// Without the server's protocol the desktop's opener takes SDL's output,
// whose estimate of the driver's queue holds on a null sink.
TEST_P(PulseOutput, SdlsOutputFollowsTheSoundOnANullSink) {
#if defined(__SANITIZE_ADDRESS__)
    // The estimate is SDL's timing, nothing a sanitizer checks, and SDL
    // 2.26's PulseAudio driver leaves its hot-plug thread's queries unfreed
    // when it closes.
    GTEST_SKIP() << "SDL's PulseAudio driver leaks at close";
#endif
    PrivateSoundServer server(kind(), serverDir(kind()));
    ASSERT_TRUE(server.started()) << server.failure();
    std::vector<const char*> drivers = {"pulseaudio"};
    if (kind() == "pipewire") drivers.push_back("pipewire");
    for (const char* driver : drivers) {
        SCOPED_TRACE(std::string("SDL's driver ") + driver);
        ScopedEnvironment environment;
        environment.set("SDL_AUDIODRIVER", driver);
        StreamMixer mixer(rate, &steadySeconds, false);
        MonitorRecorder monitor("cinderveil_sink.monitor", rate);
        ASSERT_TRUE(monitor.waitForFrames(rate / 10, 5.0));
        std::unique_ptr<SoundDevice> device = openSdlSoundDevice(mixer);
        ASSERT_TRUE(device);
        BurstRun run = playBursts(mixer, monitor, 0.0, burstsLength + 0.3);
        device.reset();
        EXPECT_NEAR(run.medianError, 0.0, tolerance);
        std::printf("%s, SDL's %s driver: position %+.1f ms from the heard sound (median)\n", kind().c_str(),
                    driver, run.medianError * 1000);
    }
}

TEST_P(PulseOutput, HaltSilencesTheSinkAtOnceAndResumePlaysAgain) {
    PrivateSoundServer server(kind(), serverDir(kind()));
    ASSERT_TRUE(server.started()) << server.failure();
    StreamMixer mixer(rate, &steadySeconds, false);
    MonitorRecorder monitor("cinderveil_sink.monitor", rate);
    ASSERT_TRUE(monitor.waitForFrames(rate / 10, 5.0));
    std::unique_ptr<SoundDevice> device = openPulseSoundDevice(mixer);
    ASSERT_TRUE(device);

    StreamId tone = mixer.add(bursts(1.0, 0.0, 1.0, 1.0), true);
    ASSERT_TRUE(mixer.play(tone));
    ASSERT_GE(monitor.waitForSound(0, loud, 5.0), 0) << "the tone never reached the monitor";
    sleepSeconds(0.3);

    // As musicStop does: the stream stops, then the device halts.
    ASSERT_TRUE(mixer.stop(tone));
    double halted = steadySeconds();
    device->halt();
    int64_t heldPosition = mixer.positionFrames(tone);
    sleepSeconds(0.5);
    int64_t lastSound = monitor.lastLoudFrame(quiet);
    ASSERT_GE(lastSound, 0);
    EXPECT_LT(monitor.timeOfFrame(lastSound) - halted, 0.05);
    EXPECT_EQ(mixer.positionFrames(tone), heldPosition);

    // Another stream, 0.3 s of silence and then a tone: what the server
    // held of the first must not play when the device resumes.
    StreamId later = mixer.add(bursts(1.0, 0.3, 1.0, 0.7), false);
    int64_t afterHalt = monitor.frames();
    ASSERT_TRUE(mixer.play(later));
    double resumed = steadySeconds();
    device->resume();
    int64_t sound = monitor.waitForSound(afterHalt, loud, 3.0);
    ASSERT_GE(sound, 0) << "no sound after resume";
    EXPECT_GT(monitor.timeOfFrame(sound) - resumed, 0.25) << "the halted stream played on";
    EXPECT_GT(mixer.positionFrames(later), rate / 4);
}

TEST_P(PulseOutput, AServerThatVanishesLeavesTheMusicOnTheClock) {
    PrivateSoundServer server(kind(), serverDir(kind()));
    ASSERT_TRUE(server.started()) << server.failure();
    StreamMixer mixer(rate, &steadySeconds, false);
    std::unique_ptr<SoundDevice> device = openPulseSoundDevice(mixer);
    ASSERT_TRUE(device);
    StreamId stream = mixer.add(bursts(10.0, 0.0, 10.0, 10.0), false);
    ASSERT_TRUE(mixer.play(stream));
    sleepSeconds(0.3);

    testing::internal::CaptureStderr();
    server.stop();
    sleepSeconds(0.3); // the output notices
    int64_t before = mixer.positionFrames(stream);
    sleepSeconds(0.5);
    int64_t after = mixer.positionFrames(stream);
    EXPECT_NEAR(static_cast<double>(after - before) / rate, 0.5, 0.05);
    // Halt and resume still hold and move the position, and closing waits
    // for nothing.
    ASSERT_TRUE(mixer.stop(stream));
    device->halt();
    int64_t held = mixer.positionFrames(stream);
    sleepSeconds(0.1);
    EXPECT_EQ(mixer.positionFrames(stream), held);
    ASSERT_TRUE(mixer.play(stream));
    device->resume();
    sleepSeconds(0.2);
    EXPECT_GT(mixer.positionFrames(stream), held);
    double closing = steadySeconds();
    device.reset();
    EXPECT_LT(steadySeconds() - closing, 0.5);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

INSTANTIATE_TEST_SUITE_P(Servers, PulseOutput, testing::Values("pulse", "pipewire"),
                         [](const auto& info) { return info.param; });

// A UNIX socket that takes connections and never says a word, as a server
// that hangs would.
class SilentListener {
public:
    explicit SilentListener(const std::string& path) : path_(path) {
        fd_ = socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        path.copy(address.sun_path, sizeof address.sun_path - 1);
        fs::remove(path);
        if (bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || listen(fd_, 4) != 0) {
            close(fd_);
            fd_ = -1;
        }
    }
    ~SilentListener() {
        if (fd_ >= 0) close(fd_);
        fs::remove(path_);
    }
    bool listening() const { return fd_ >= 0; }

private:
    std::string path_;
    int fd_ = -1;
};

// Points libpulse and SDL at `pulseServer` alone, with an empty runtime
// folder (no PipeWire socket) and no driver named for SDL.
class NoServerEnvironment {
public:
    explicit NoServerEnvironment(const std::string& pulseServer) {
        std::string runtime = serverDir("empty-runtime");
        fs::create_directories(runtime);
        environment_.set("PULSE_SERVER", pulseServer);
        environment_.set("XDG_RUNTIME_DIR", runtime);
        environment_.set("SDL_AUDIODRIVER", std::nullopt);
    }

private:
    ScopedEnvironment environment_;
};

struct AbsentServer {
    const char* name;
    bool listening;
};

std::ostream& operator<<(std::ostream& out, const AbsentServer& server) { return out << server.name; }

class NoServer : public testing::TestWithParam<AbsentServer> {};

TEST_P(NoServer, TheOutputIsNotThereQuietlyWithinTwoSeconds) {
    std::string socketPath = serverDir("absent.socket");
    fs::create_directories(serverDir(""));
    std::unique_ptr<SilentListener> listener;
    if (GetParam().listening) {
        listener = std::make_unique<SilentListener>(socketPath);
        ASSERT_TRUE(listener->listening());
    }
    NoServerEnvironment environment("unix:" + socketPath);
    StreamMixer mixer(rate, &steadySeconds, false);
    testing::internal::CaptureStderr();
    double start = steadySeconds();
    EXPECT_EQ(openPulseSoundDevice(mixer), nullptr);
    EXPECT_LT(steadySeconds() - start, 2.5);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

INSTANTIATE_TEST_SUITE_P(Sockets, NoServer,
                         testing::Values(AbsentServer{"Missing", false}, AbsentServer{"Silent", true}),
                         [](const auto& info) { return std::string(info.param.name); });

// The desktop's opener then tries SDL's output, finds no server or card
// either, and the music plays on the silent clock, with our one line.
TEST(DesktopOpener, FallsBackToTheSilentClockWithOneLine) {
    NoServerEnvironment environment("unix:" + serverDir("absent.socket"));
    fs::remove(serverDir("absent.socket"));
    testing::internal::CaptureStderr();
    double start = steadySeconds();
    ASSERT_TRUE(musicOpenOutput(rate));
    EXPECT_LT(steadySeconds() - start, 2.5);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "cinderveil: no audio output; playing silently\n");
    musicCloseOutput();
}

} // namespace
