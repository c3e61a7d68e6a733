// Capture throughput against plain rendering of the same frames.
//
//   bench_capture [WIDTHxHEIGHT] [RATE] [SECONDS] [ROUNDS]
//
// Renders show time 0 to SECONDS (default 64, the whole show) at RATE
// frames per second (default 2, so that few frames visit every scene) and
// prints frames per second for: plain rendering without readback, readback
// into a sink that drops the frames, PNG files, and H.264 video through
// ffmpeg. Each mode runs in a child process of its own, from a fresh show,
// ROUNDS times (default 3), and its best round counts. Under the rates, the
// best round's time split, in milliseconds a frame: on the drawing thread
// the frame itself, starting the readback, collecting the pixels and
// waiting for a free sink buffer (wall time); the writers' CPU time (PNG
// compression and files, or copying into the pipe to ffmpeg); the encoder's
// own CPU time; the finish (the soundtrack muxed in); and the CPU
// time of the capture process against its wall time.
// Run from the build directory (music.mp3 is read for the soundtrack).
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "audio/mp3_decoder.h"
#include "backends/sdl/sdl_platform.h"
#include "gl/gl_api.h"
#include "timing/capture_clock.h"
#include "tools/capture/capture.h"
#include "tools/capture/child_process.h"
#include "tools/capture/frame_sink.h"
#include "tools/capture/png_sink.h"
#include "tools/capture/video_sink.h"

namespace {

enum class Mode { Plain, Readback, Png, Video };
const char* const modeNames[] = {"plain rendering", "readback, frames dropped", "PNG files", "H.264 video"};

// One round of one mode; plain data, handed from the child through a pipe.
struct Round {
    double framesPerSecond = -1.0;  // negative: failed
    double frames = 0.0;
    double wallSeconds = 0.0;
    FrameRun run;
    SinkTimes sink;
    double finishSeconds = 0.0;
    double processCpu = 0.0;
};

double cpuSeconds() {
    struct rusage usage {};
    ::getrusage(RUSAGE_SELF, &usage);
    auto seconds = [](const timeval& t) { return double(t.tv_sec) + double(t.tv_usec) / 1e6; };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

// Runs one mode.
Round measure(Mode mode, int width, int height, Rational rate, Rational seconds) {
    Round round;
    DecodedAudio music;
    std::string error;
    if (!startCaptureShow(width, height, rate, music, error)) {
        std::fprintf(stderr, "bench_capture: %s\n", error.c_str());
        return round;
    }
    const std::string dir = "/tmp/bench_capture_" + std::to_string(::getpid());
    std::system(("mkdir -p " + dir).c_str());
    CaptureOptions options;
    options.rate = rate;
    options.to = seconds;
    FramePlan plan = planFrames(options, seconds);
    // Each round replaces the files of the round before.
    std::unique_ptr<FrameSink> sink;
    if (mode == Mode::Readback) sink = makeDiscardingSink(width, height);
    if (mode == Mode::Png) sink = makePngSink(dir + "/f-%05d.png", width, height, plan, true);
    if (mode == Mode::Video) sink = makeVideoSink(dir + "/v.mp4", width, height, rate, true);
    if (sink && !sink->begin(error)) {
        std::fprintf(stderr, "bench_capture: %s\n", error.c_str());
        return round;
    }

    auto start = std::chrono::steady_clock::now();
    const double cpuStart = cpuSeconds();
    FrameRun run;
    bool ok = runFrames(plan, {}, sink.get(), nullptr, nullptr, run, error);
    glFinish();
    auto finishStart = std::chrono::steady_clock::now();
    if (ok && sink) {
        Soundtrack soundtrack;
        soundtrack.music = music.frames() > 0 ? &music : nullptr;
        soundtrack.rate = rate;
        soundtrack.endFrame = run.lastWritten + 1;
        soundtrack.playFrame = captureClock.playFrame;
        soundtrack.stopFrame = captureClock.stopFrame;
        ok = sink->finish(soundtrack, error);
    }
    auto now = std::chrono::steady_clock::now();
    round.finishSeconds = std::chrono::duration<double>(now - finishStart).count();
    round.wallSeconds = std::chrono::duration<double>(now - start).count();
    round.processCpu = cpuSeconds() - cpuStart;
    if (sink) round.sink = sink->times();
    stopCaptureShow();
    std::system(("rm -rf " + dir).c_str());
    if (!ok) {
        std::fprintf(stderr, "bench_capture: %s\n", error.c_str());
        return round;
    }
    round.run = run;
    round.frames = double(run.rendered);
    round.framesPerSecond = round.frames / round.wallSeconds;
    return round;
}

// A fresh process per mode: the show's state is program-wide.
Round measureInChild(Mode mode, int width, int height, Rational rate, Rational seconds) {
    Round round;
    int fds[2];
    if (::pipe(fds) != 0) return round;
    pid_t pid = ::fork();
    if (pid == 0) {
        ::close(fds[0]);
        round = measure(mode, width, height, rate, seconds);
        if (::write(fds[1], &round, sizeof round) != sizeof round) _exit(1);
        _exit(0);
    }
    ::close(fds[1]);
    if (::read(fds[0], &round, sizeof round) != sizeof round) round = Round{};
    ::close(fds[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    return round;
}

void printSplit(const Round& r) {
    auto ms = [&r](double seconds) { return 1000.0 * seconds / r.frames; };
    std::printf("      ms a frame: draw %.2f, readback start %.2f, collect %.2f, hand-over wait %.2f;"
                " writers' CPU %.2f, encoder CPU %.2f; finish %.2f; process CPU %.2f of wall %.2f\n",
                ms(r.run.drawSeconds), ms(r.run.requestSeconds), ms(r.run.collectSeconds),
                ms(r.run.handOverSeconds), ms(r.sink.writing), ms(r.sink.encoderCpu),
                ms(r.finishSeconds), ms(r.processCpu), ms(r.wallSeconds));
}

}  // namespace

int main(int argc, char** argv) {
    installSdlPlatform();
    int width = 1280, height = 720;
    if (argc > 1 && std::sscanf(argv[1], "%dx%d", &width, &height) != 2) {
        std::fprintf(stderr, "usage: bench_capture [WIDTHxHEIGHT] [RATE] [SECONDS] [ROUNDS]\n");
        return 2;
    }
    Rational rate = argc > 2 ? parseRational(argv[2]).value_or(Rational{2, 1}) : Rational{2, 1};
    Rational seconds = argc > 3 ? parseRational(argv[3]).value_or(Rational{64, 1}) : Rational{64, 1};
    const int rounds = argc > 4 ? std::max(1, std::atoi(argv[4])) : 3;
    const int64_t frames = firstFrameAtOrAfter(seconds, rate);
    std::printf("capture of %lld frames at %dx%d (%s fps over %s s of the show), best of %d rounds\n",
                static_cast<long long>(frames), width, height, formatRational(rate).c_str(),
                formatRational(seconds).c_str(), rounds);
    std::fflush(stdout);  // before the children inherit the buffer
    // Modes alternate round by round, and each keeps its best round, so
    // that other work on the machine weighs on all of them alike.
    const Mode modes[] = {Mode::Plain, Mode::Readback, Mode::Png, Mode::Video};
    Round best[4];
    double worst[4] = {0.0, 0.0, 0.0, 0.0};  // frames per second of the slowest round, for the spread
    const bool haveFfmpeg = !findOnPath("ffmpeg").empty();
    for (int round = 0; round < rounds; ++round) {
        for (Mode mode : modes) {
            if (mode == Mode::Video && !haveFfmpeg) continue;
            Round r = measureInChild(mode, width, height, rate, seconds);
            if (r.framesPerSecond > best[int(mode)].framesPerSecond) best[int(mode)] = r;
            if (r.framesPerSecond > 0 && (worst[int(mode)] == 0.0 || r.framesPerSecond < worst[int(mode)]))
                worst[int(mode)] = r.framesPerSecond;
        }
    }
    const double plain = best[int(Mode::Plain)].framesPerSecond;
    for (Mode mode : modes) {
        double fps = best[int(mode)].framesPerSecond;
        if (mode == Mode::Video && !haveFfmpeg) {
            std::printf("  %-26s skipped: no ffmpeg\n", modeNames[int(mode)]);
            continue;
        }
        if (fps < 0) {
            std::printf("  %-26s failed\n", modeNames[int(mode)]);
            continue;
        }
        std::printf("  %-26s %7.2f frames/s (slowest round %.2f)", modeNames[int(mode)], fps, worst[int(mode)]);
        if (mode != Mode::Plain && plain > 0) std::printf("   %.2f of plain rendering", fps / plain);
        std::printf("\n");
        printSplit(best[int(mode)]);
    }
    return 0;
}
