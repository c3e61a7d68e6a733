// Start-up time on this machine's GL (llvmpipe without a GPU), from the
// process's start to the first frame shown, split as the start-up code
// itself recorded it (timing/startup_moments.h): music, pictures, render
// targets, program compile and link, warm-up, first frame.
//
// `bench_startup [WIDTHxHEIGHT] [music directory]` runs the program's own
// start-up, runProgram in its windowed mode, with one change only: its
// window is the off-screen context of the capture tool (no display
// needed), whose first event is the quit message. Window creation, the
// music (music.mp3 of the directory given, else of the working directory),
// the pipeline start-up and the first frame are the real ones. Run it
// with MESA_SHADER_CACHE_DISABLE=true to see what a first run on a new
// machine costs.
#include <unistd.h>

#include <cstdio>
#include <string>

#include "app/app.h"
#include "app/window.h"
#include "backends/sdl/sdl_platform.h"
#include "director/demo_clock.h"
#include "platform/services.h"
#include "platform/window_backend.h"
#include "timing/startup_moments.h"
#include "tools/capture/capture_context.h"

namespace {

int width = 854;
int height = 480;

bool yes() { return true; }
void nothing() {}
bool noContext() { return false; }
bool answerNo(const char*, const char*, MessageBoxKind) { return false; }  // windowed

bool readSize(int& w, int& h) {
    w = width;
    h = height;
    return true;
}
void readDrawable(int& w, int& h) { readSize(w, h); }

bool openOffscreenWindow(const char*, int, int, int w, int h, bool& fullscreenMode) {
    fullscreenMode = false;
    std::string error;
    if (openCaptureContext(w, h, error)) return true;
    std::fprintf(stderr, "bench_startup: %s\n", error.c_str());
    return false;
}
void setNoIcon(const unsigned char*, int, int) {}

// The first idle pass after the first frame ends the program.
bool quitAtOnce(WindowEvent& event) {
    event.kind = WindowEvent::Kind::Quit;
    return true;
}

// The context is taken down by closeDisplay, as the capture tool does.
const WindowBackend offscreenBackend{
    .openDisplay = yes,
    .closeDisplay = closeCaptureContext,
    .readDesktopSize = readSize,
    .openWindow = openOffscreenWindow,
    .createContext = yes,
    .setIcon = setNoIcon,
    .showWindow = nothing,
    .readDrawableSize = readDrawable,
    .takeEvent = quitAtOnce,
    .swapBuffers = swapCaptureBuffers,
    .restoreDisplayMode = nothing,
    .release = {noContext, yes, nothing, nothing},
};

double since(StartupMoments::Moment from, StartupMoments::Moment to) { return millisecondsBetween(from, to); }

}  // namespace

int main(int argc, char** argv) {
    installSdlPlatform();
    int argument = 1;
    if (argc > argument && std::sscanf(argv[argument], "%dx%d", &width, &height) == 2) ++argument;
    if (argc > argument && chdir(argv[argument]) != 0) {
        std::fprintf(stderr, "bench_startup: cannot enter %s\n", argv[argument]);
        return 1;
    }
    windowWidth = width;
    windowHeight = height;
    windowBackend = offscreenBackend;
    showMessageBox = answerNo;
    if (runProgram(false) != 0) return 1;

    const StartupMoments& m = startupMoments;
    struct Step {
        const char* name;
        StartupMoments::Moment from, to;
    };
    const Step steps[] = {
        {"process start to window creation's music", m.processStart, m.musicOpening},
        {"music (openMusic)", m.musicOpening, m.musicOpened},
        {"window shown, start-up entered", m.musicOpened, m.pipelineStart},
        {"pictures (fixed state, five textures)", m.pipelineStart, m.picturesLoaded},
        {"render targets (with timer, scene 0, solid, entry points)", m.picturesLoaded, m.targetsCreated},
        {"program compile and link (15)", m.targetsCreated, m.programsCreated},
        {"warm-up", m.programsCreated, m.warmedUp},
        {"first frame drawn", m.warmedUp, m.firstFrameDrawn},
        {"first frame swapped", m.firstFrameDrawn, m.firstFrameShown},
    };
    std::printf("start-up at %d x %d, music length %.1f s\n", width, height, static_cast<double>(demoClock.musicLength));
    for (const Step& s : steps) std::printf("  %-58s %8.1f ms\n", s.name, since(s.from, s.to));
    std::printf("  %-58s %8.1f ms\n", "total: process start to first frame shown", since(m.processStart, m.firstFrameShown));
    // The frame timer starts right after the pictures: the first frame
    // finds that much of the four-second pre-roll gone.
    std::printf("  %-58s %8.1f ms\n", "pre-roll gone when the first frame is shown",
                since(m.picturesLoaded, m.firstFrameShown));
    return 0;
}
