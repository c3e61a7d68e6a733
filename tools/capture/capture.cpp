/*
 * Renders the live show off-screen by stepping a clock that counts frames, and hands the chosen
 * frames to a sink. startCaptureShow opens the context, decodes the music for its length, installs
 * the capture clock and starts the pipeline. runFrames then draws every frame from 0, presses keys
 * on their frames and overlaps each frame's readback with the next frame's drawing.
 * stopCaptureShow takes the context and clock down. runCaptureTool chains these between option
 * parsing and either finishing the output with its soundtrack or abandoning it; the sink's begin
 * must succeed before the show starts.
 */
#include "tools/capture/capture.h"

#include <csignal>
#include <cmath>
#include <cstdio>
#include <memory>

#include "app/app.h"
#include "app/window.h"
#include "audio/mp3_decoder.h"
#include "director/demo_clock.h"
#include "director/frame.h"
#include "director/show_start.h"
#include "gl/pipeline.h"
#include "platform/keys.h"
#include "timing/capture_clock.h"
#include "tools/capture/capture_context.h"
#include "tools/capture/frame_sink.h"
#include "tools/capture/png_sink.h"
#include "tools/capture/progress.h"
#include "tools/capture/readback.h"
#include "tools/capture/soundtrack.h"
#include "tools/capture/stopwatch.h"
#include "tools/capture/video_sink.h"

constexpr double finalSceneHold = 4.0;  // seconds of the crash screen after the music stops
constexpr int finalSceneEntry = 12;     // its switch time is where scene type 12 begins

// On any failure after the context opens, it is closed again here, because the caller only
// abandons the sink. A music file that cannot be decoded is not a failure: it gives a warning and
// an empty track.
bool startCaptureShow(int width, int height, Rational rate, DecodedAudio& music, std::string& error) {
    prepareScreen(width, height);
    if (!openCaptureContext(width, height, error)) return false;
    showMessageBox = captureMessageBox;
    // What opening the stream gives the live show: its length.
    music = decodeMp3File("music.mp3", soundtrackRate);
    if (music.failure != DecodeFailure::None) {
        std::fprintf(stderr, "cinderveil-capture: warning: music.mp3: %s; the capture is silent\n",
                     music.reason.empty() ? "cannot be read" : music.reason.c_str());
        // With the samples cleared the capture goes on silent, as the warning says, and
        // runCaptureTool later passes no music to the sink.
        music.samples.clear();
    }
    // Length in seconds is frames divided by the soundtrack rate; for example, 2,646,000 frames at
    // 44,100 per second give 60.0.
    demoClock.musicLength = static_cast<float>(double(music.frames()) / soundtrackRate);
    // From here on the counter and the music control are the frame-driven ones of
    // capture_clock.cpp.
    installCaptureClock(rate);
    if (!startPipeline()) {
        error = "the show's OpenGL pipeline could not start (OpenGL 2.0 is needed)";
        closeCaptureContext();
        return false;
    }
    return true;
}

void stopCaptureShow() {
    closeCaptureContext();
    removeCaptureClock();
}

// The end is the pre-roll plus the final scene's switch time plus the hold, rounded to whole
// milliseconds so that it is an exact Rational; for example, 2 + 180.25 + 4 = 186.25 s becomes
// {186250, 1000}.
Rational defaultShowEnd() {
    fillSceneSwitchTimes();
    double end = double(preRoll) + double(sceneSwitchTimes[finalSceneEntry]) + finalSceneHold;
    return Rational{std::llround(end * 1000.0), 1000};
}

// Every key whose first frame is this one is pressed, so several keys can land on one frame; at 60
// fps a key at 0.51 s lands on frame 31.
static void pressKeys(const std::vector<KeyPress>& keys, Rational rate, int64_t frame) {
    // A key pressed at time t reaches the loop before the first frame drawn
    // at or after t; the loop's key handling runs after that frame.
    for (const KeyPress& k : keys)
        if (firstFrameAtOrAfter(k.time, rate) == frame) keyDown[k.code] = 1;
}

// Takes a free sink buffer (blocking while the writers are behind), copies the oldest pending
// readback into it and queues it. A negative frame means the mapping failed. The final check lets
// a writer's error stop the loop on the next collection.
static bool collectInto(FrameReadback& readback, FrameSink& sink, FrameRun& run, std::string& error) {
    auto start = stopwatchNow();
    uint8_t* buffer = sink.acquire();
    run.handOverSeconds += secondsSince(start);
    start = stopwatchNow();
    int64_t frame = readback.collect(buffer);
    run.collectSeconds += secondsSince(start);
    if (frame < 0) {
        error = "the OpenGL driver could not map a read-back frame";
        return false;
    }
    sink.submit(frame, buffer);
    return !sink.failed(error);
}

bool runFrames(const FramePlan& plan, const std::vector<KeyPress>& keys, FrameSink* sink, ProgressBar* progress,
               const volatile std::sig_atomic_t* stop, FrameRun& run, std::string& error) {
    FrameReadback readback;
    // Without a sink the frames are only drawn, and nothing is read back.
    if (sink && !readback.open(screenWidth, screenHeight, error)) return false;
    const int64_t last = plan.lastFrame();
    bool ok = true;
    // Frames before the plan's first are drawn too, because each frame's state follows from all
    // the frames before it.
    for (int64_t frame = 0; frame <= last && ok; ++frame) {
        // The flag is checked only between frames. Readbacks still pending are collected after the
        // loop, and the caller then removes them with the rest of the output.
        if (stop && *stop) {
            run.interrupted = true;
            break;
        }
        // Set before drawing so the counter reads frame × den / num seconds; frame 90 at 60/1
        // reads 1.5 s.
        captureClock.frame = frame;
        pressKeys(keys, captureClock.rate, frame);
        auto drawStart = stopwatchNow();
        renderFrame();
        run.drawSeconds += secondsSince(drawStart);
        // This count includes a frame that Escape ends on, even though that frame is never
        // written.
        run.rendered = frame + 1;
        if (keyDown[keyEscape]) {
            // The live loop ends here without showing the frame.
            run.escaped = true;
            handleKeys();
            break;
        }
        // The request starts the readback without waiting. The first and last written frames bound
        // the soundtrack later.
        if (sink && plan.writes(frame)) {
            auto requestStart = stopwatchNow();
            readback.request(frame);
            run.requestSeconds += secondsSince(requestStart);
            if (run.firstWritten < 0) run.firstWritten = frame;
            run.lastWritten = frame;
        }
        // The previous frame's pixels are ready by now.
        while (ok && sink && readback.pending() && (readback.pending() > 1 || !plan.writes(frame)))
            ok = collectInto(readback, *sink, run, error);
        auto swapStart = stopwatchNow();
        // The swap counts as drawing time, as FrameRun says.
        swapCaptureBuffers();
        run.drawSeconds += secondsSince(swapStart);
        handleKeys();
        if (progress) progress->update(frame + 1);
    }
    while (ok && sink && readback.pending()) ok = collectInto(readback, *sink, run, error);
    if (sink) readback.close();
    return ok;
}

namespace {
// Written only by the signal handler and read by runFrames through a pointer.
volatile std::sig_atomic_t stopRequested = 0;
void requestStop(int) { stopRequested = 1; }

// Prints the error with the tool's prefix and returns the code, so callers can return it directly.
int failWith(const std::string& error, int code) {
    std::fprintf(stderr, "cinderveil-capture: %s\n", error.c_str());
    return code;
}
}  // namespace

// Exit codes are 0 done, 1 failed, 2 bad command line and 130 interrupted.
int runCaptureTool(int argc, const char* const* argv) {
    std::string error;
    auto options = parseCaptureOptions(argc, argv, error);
    if (!options) return failWith(error, 2);
    if (options->help) {
        std::fputs(captureUsage(), stdout);
        return 0;
    }
    const CaptureOptions& o = *options;
    // Computed before the checks, because checkRange and planFrames both measure against it.
    const Rational showEnd = defaultShowEnd();
    if (!checkRange(o, showEnd, error)) return failWith(error, 2);
    FramePlan plan = planFrames(o, showEnd);

    // From here on a signal ends the capture, which removes what it wrote.
    std::signal(SIGPIPE, SIG_IGN);
    // The handlers only set the flag, so the run stops between frames and the output is abandoned
    // below. Ignoring SIGPIPE above makes a write to a closed pipe fail instead of ending the
    // process.
    std::signal(SIGINT, requestStop);
    std::signal(SIGTERM, requestStop);

    std::unique_ptr<FrameSink> sink;
    if (o.kind == OutputKind::Png) {
        sink = makePngSink(o.output, o.width, o.height, plan, o.force);
    } else {
        sink = makeVideoSink(o.output, o.width, o.height, o.rate, o.force);
    }
    // The output is checked before anything is drawn.
    if (!sink->begin(error)) {
        sink->abandon();
        return failWith(error, 1);
    }

    DecodedAudio music;
    // The music lives here because the soundtrack below points to it until finish returns.
    if (!startCaptureShow(o.width, o.height, o.rate, music, error)) {
        sink->abandon();
        return failWith(error, 1);
    }
    // The bar counts every frame drawn, including those before the first one written.
    ProgressBar progress(plan.lastFrame() + 1, !o.quiet);
    FrameRun run;
    bool ok = runFrames(plan, o.keys, sink.get(), &progress, &stopRequested,
                        run, error);
    progress.finish(run.rendered);
    // The show is taken down before the output is finished or removed; it cannot be started again.
    stopCaptureShow();

    // Escape can end a run cleanly with nothing written; interruption is left out so it keeps its
    // own message.
    if (ok && !run.interrupted && run.firstWritten < 0) {
        ok = false;
        error = "Escape ended the capture before the first frame to write";
    }
    if (!ok || run.interrupted) {
        std::string removed = sink->abandon();
        // 130 is the usual shell code for an end by SIGINT.
        if (run.interrupted) return failWith("interrupted; " + removed, 130);
        return failWith(error + "; " + removed, 1);
    }
    Soundtrack soundtrack;
    soundtrack.music = music.frames() > 0 ? &music : nullptr;
    soundtrack.rate = o.rate;
    soundtrack.firstFrame = run.firstWritten;
    // endFrame is one past the last written frame.
    soundtrack.endFrame = run.lastWritten + 1;
    // These are the frames on which the show started and stopped the music, and they are negative
    // when it never did.
    soundtrack.playFrame = captureClock.playFrame;
    soundtrack.stopFrame = captureClock.stopFrame;
    // When finishing fails, what abandon removed is added to the message.
    if (!sink->finish(soundtrack, error)) return failWith(error + "; " + sink->abandon(), 1);
    return 0;
}
