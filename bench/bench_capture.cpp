// Capture throughput against plain rendering of the same frames.
//
//   bench_capture [WIDTHxHEIGHT] [RATE] [SECONDS] [ROUNDS]
//
// Renders show time 0 to SECONDS (default 64, the whole show) at RATE
// frames per second (default 2, so that few frames visit every scene) and
// prints frames per second for: plain rendering without readback, readback
// into a sink that drops the frames, PNG files, and H.264 video through
// ffmpeg. Each mode runs in a child process of its own, from a fresh show,
// ROUNDS times (default 3), and its best round counts.
// Run from the build directory (music.mp3 is read for the soundtrack).
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "gl/gl_api.h"
#include "shell/mp3_decoder.h"
#include "tools/capture/capture.h"
#include "tools/capture/capture_clock.h"
#include "tools/capture/child_process.h"
#include "tools/capture/frame_sink.h"
#include "tools/capture/png_sink.h"
#include "tools/capture/video_sink.h"

namespace {

enum class Mode { Plain, Readback, Png, Video };
const char* const modeNames[] = {"plain rendering", "readback, frames dropped", "PNG files", "H.264 video"};

// Runs one mode; returns frames per second, or a negative value on failure.
double measure(Mode mode, int width, int height, Rational rate, Rational seconds) {
    DecodedAudio music;
    std::string error;
    if (!startCaptureShow(width, height, rate, music, error)) {
        std::fprintf(stderr, "bench_capture: %s\n", error.c_str());
        return -1.0;
    }
    const std::string dir = "/tmp/bench_capture_" + std::to_string(::getpid());
    std::system(("mkdir -p " + dir).c_str());
    std::unique_ptr<FrameSink> sink;
    if (mode == Mode::Readback) sink = makeDiscardingSink(width, height);
    if (mode == Mode::Png) sink = makePngSink(dir + "/f.png", width, height, true);
    if (mode == Mode::Video) sink = makeVideoSink(dir + "/v.mp4", width, height, rate);
    if (sink && !sink->begin(error)) {
        std::fprintf(stderr, "bench_capture: %s\n", error.c_str());
        return -1.0;
    }
    CaptureOptions options;
    options.rate = rate;
    options.to = seconds;
    FramePlan plan = planFrames(options, seconds);

    auto start = std::chrono::steady_clock::now();
    FrameRun run;
    bool ok = runFrames(plan, {}, sink.get(), nullptr, nullptr, run, error);
    glFinish();
    if (ok && sink) {
        Soundtrack soundtrack;
        soundtrack.music = music.frames() > 0 ? &music : nullptr;
        soundtrack.rate = rate;
        soundtrack.endFrame = run.lastWritten + 1;
        soundtrack.playFrame = captureClock.playFrame;
        soundtrack.stopFrame = captureClock.stopFrame;
        ok = sink->finish(soundtrack, error);
    }
    double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    stopCaptureShow();
    std::system(("rm -rf " + dir).c_str());
    if (!ok) {
        std::fprintf(stderr, "bench_capture: %s\n", error.c_str());
        return -1.0;
    }
    if (mode == Mode::Readback)
        std::printf("    (readback on the drawing thread: %.2f ms a frame of %.1f ms)\n",
                    1000.0 * run.readbackSeconds / double(run.rendered), 1000.0 * elapsed / double(run.rendered));
    std::fflush(stdout);
    return double(run.rendered) / elapsed;
}

// A fresh process per mode: the show's state is program-wide.
double measureInChild(Mode mode, int width, int height, Rational rate, Rational seconds) {
    int fds[2];
    if (::pipe(fds) != 0) return -1.0;
    pid_t pid = ::fork();
    if (pid == 0) {
        ::close(fds[0]);
        double fps = measure(mode, width, height, rate, seconds);
        if (::write(fds[1], &fps, sizeof fps) != sizeof fps) _exit(1);
        _exit(0);
    }
    ::close(fds[1]);
    double fps = -1.0;
    if (::read(fds[0], &fps, sizeof fps) != sizeof fps) fps = -1.0;
    ::close(fds[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    return fps;
}

}  // namespace

int main(int argc, char** argv) {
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
    double best[4] = {-1.0, -1.0, -1.0, -1.0};
    const bool haveFfmpeg = !findOnPath("ffmpeg").empty();
    for (int round = 0; round < rounds; ++round) {
        for (Mode mode : modes) {
            if (mode == Mode::Video && !haveFfmpeg) continue;
            double fps = measureInChild(mode, width, height, rate, seconds);
            best[int(mode)] = std::max(best[int(mode)], fps);
        }
    }
    const double plain = best[int(Mode::Plain)];
    for (Mode mode : modes) {
        double fps = best[int(mode)];
        if (mode == Mode::Video && !haveFfmpeg) {
            std::printf("  %-26s skipped: no ffmpeg\n", modeNames[int(mode)]);
            continue;
        }
        if (fps < 0) {
            std::printf("  %-26s failed\n", modeNames[int(mode)]);
            continue;
        }
        std::printf("  %-26s %7.2f frames/s", modeNames[int(mode)], fps);
        if (mode != Mode::Plain && plain > 0) std::printf("   %.2f of plain rendering", fps / plain);
        std::printf("\n");
    }
    return 0;
}
