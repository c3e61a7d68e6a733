/*
 * Runs the capture tool end to end. It parses the options, checks and plans the frames against the
 * show's default end, makes a PNG or video sink, and starts the off-screen show. After the frames
 * run, it either finishes the output with the soundtrack or abandons it, reporting what was
 * removed. The sink must begin before the show starts, and the show is stopped before the sink is
 * finished.
 */
#include "tools/capture/capture_tool.h"

#include <csignal>
#include <cstdio>
#include <memory>

#include "audio/mp3_decoder.h"
#include "timing/capture_clock.h"
#include "tools/capture/capture.h"
#include "tools/capture/frame_sink.h"
#include "tools/capture/png_sink.h"
#include "tools/capture/progress.h"
#include "tools/capture/soundtrack.h"
#include "tools/capture/video_sink.h"

namespace {
volatile std::sig_atomic_t stopRequested = 0;
void requestStop(int) { stopRequested = 1; }

int failWith(const std::string& error, int code) {
    std::fprintf(stderr, "cinderveil-capture: %s\n", error.c_str());
    return code;
}
}  // namespace

int runCaptureTool(int argc, const char* const* argv) {
    std::string error;
    auto options = parseCaptureOptions(argc, argv, error);
    if (!options) return failWith(error, 2);
    if (options->help) {
        std::fputs(captureUsage(), stdout);
        return 0;
    }
    const CaptureOptions& o = *options;
    // Needed before checkRange and planFrames, which both measure against it.
    const Rational showEnd = defaultShowEnd();
    if (!checkRange(o, showEnd, error)) return failWith(error, 2);
    FramePlan plan = planFrames(o, showEnd);

    // From here on a signal ends the capture, which removes what it wrote.
    std::signal(SIGPIPE, SIG_IGN);
    // The handlers only set a flag that runFrames reads between frames. Ignoring SIGPIPE makes a
    // write to a closed encoder pipe fail instead of ending the process.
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

    // Kept alive here because the soundtrack points to it until finish returns.
    DecodedAudio music;
    if (!startCaptureShow(o.width, o.height, o.rate, music, error)) {
        sink->abandon();
        return failWith(error, 1);
    }
    ProgressBar progress(plan.lastFrame() + 1, !o.quiet);
    FrameRun run;
    bool ok = runFrames(plan, o.keys, sink.get(), &progress, &stopRequested,
                        run, error);
    progress.finish(run.rendered);
    stopCaptureShow();

    // An Escape before any written frame leaves nothing to finish; an interruption keeps its own
    // message instead.
    if (ok && !run.interrupted && run.firstWritten < 0) {
        ok = false;
        error = "Escape ended the capture before the first frame to write";
    }
    if (!ok || run.interrupted) {
        std::string removed = sink->abandon();
        // 130 is the usual exit code for an end by SIGINT.
        if (run.interrupted) return failWith("interrupted; " + removed, 130);
        return failWith(error + "; " + removed, 1);
    }
    Soundtrack soundtrack;
    soundtrack.music = music.frames() > 0 ? &music : nullptr;
    soundtrack.rate = o.rate;
    soundtrack.firstFrame = run.firstWritten;
    // One past the last written frame.
    soundtrack.endFrame = run.lastWritten + 1;
    // The frames on which the show played and stopped the music; negative when it never did.
    soundtrack.playFrame = captureClock.playFrame;
    soundtrack.stopFrame = captureClock.stopFrame;
    if (!sink->finish(soundtrack, error)) return failWith(error + "; " + sink->abandon(), 1);
    return 0;
}
