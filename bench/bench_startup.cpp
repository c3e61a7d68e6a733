// Start-up time on this machine's GL (llvmpipe without a GPU), from the
// process's start to the first frame shown, split as the start-up code
// itself recorded it (timing/startup_moments.h): music, pictures, render
// targets, program compile and link, first frame; then the pre-roll as it
// was seen: when the boot banner showed and for how long, each frame's
// time while the warm-up runs a step a frame, and when the warm-up was done
// and the music asked for.
//
// `bench_startup [WIDTHxHEIGHT] [music directory]` runs the program's own
// start-up and pre-roll, runProgram in its windowed mode, with one change
// only: its window is the off-screen context of the capture tool (no
// display needed), whose first event after the music is asked for is the
// quit message. Window creation, the music (music.mp3 of the directory
// given, else of the working directory), the pipeline start-up and the
// frames are the real ones. Run it with MESA_SHADER_CACHE_DISABLE=true to
// see what a first run on a new machine costs.
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "app/app.h"
#include "app/window.h"
#include "backends/sdl/sdl_platform.h"
#include "director/demo_clock.h"
#include "director/scenes.h"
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

// The first pass after the frame that asked for the music ends the program.
bool quitOnceTheMusicIsAskedFor(WindowEvent& event) {
    if (!demoClock.musicStarted) return false;
    event.kind = WindowEvent::Kind::Quit;
    return true;
}

// Every frame shown: when its swap returned, and its scene type.
struct ShownFrame {
    StartupMoments::Moment shown;
    int sceneType;
};
std::vector<ShownFrame> shownFrames;

void swapAndNote() {
    swapCaptureBuffers();
    shownFrames.push_back({StartupMoments::now(), sceneSettings.currentSceneType});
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
    .takeEvent = quitOnceTheMusicIsAskedFor,
    .swapBuffers = swapAndNote,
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
        {"first frame drawn (its programs' first use)", m.programsCreated, m.firstFrameDrawn},
        {"first frame swapped", m.firstFrameDrawn, m.firstFrameShown},
    };
    std::printf("start-up at %d x %d, music length %.1f s\n", width, height, static_cast<double>(demoClock.musicLength));
    for (const Step& s : steps) std::printf("  %-58s %8.1f ms\n", s.name, since(s.from, s.to));
    std::printf("  %-58s %8.1f ms\n", "total: process start to first frame shown", since(m.processStart, m.firstFrameShown));

    // The frame timer starts right after the pictures: the pre-roll's
    // moments count from there.
    const StartupMoments::Moment preRollStart = m.picturesLoaded;
    std::printf("\npre-roll (from the frame timer's start)\n");
    std::printf("  %-58s %8.1f ms\n", "first frame shown", since(preRollStart, m.firstFrameShown));
    if (shownFrames.empty()) return 1;
    auto firstOfType = [](int type) {
        for (const ShownFrame& f : shownFrames)
            if (f.sceneType == type) return &f;
        return static_cast<const ShownFrame*>(nullptr);
    };
    const ShownFrame* banner = firstOfType(0);
    const ShownFrame* loading = firstOfType(1);
    if (banner && loading) {
        std::printf("  %-58s %8.1f ms\n", "boot banner (scene type 0) on screen from", since(preRollStart, banner->shown));
        std::printf("  %-58s %8.1f ms\n", "  until the loading scene replaced it", since(preRollStart, loading->shown));
        std::printf("  %-58s %8.1f ms\n", "  so it showed for", since(banner->shown, loading->shown));
    } else {
        std::printf("  the boot banner (scene type 0) was never shown\n");
    }
    std::printf("  %-58s %8.1f ms\n", "warm-up finished", since(preRollStart, m.warmedUp));
    std::printf("  %-58s %8.1f ms\n", "music asked for (the last frame shown)", since(preRollStart, shownFrames.back().shown));

    // Frame times: from one frame shown to the next.
    std::vector<double> intervals;
    for (size_t i = 1; i < shownFrames.size(); ++i) intervals.push_back(since(shownFrames[i - 1].shown, shownFrames[i].shown));
    if (intervals.empty()) return 0;
    std::vector<double> sorted = intervals;
    std::sort(sorted.begin(), sorted.end());
    const size_t worst = static_cast<size_t>(std::max_element(intervals.begin(), intervals.end()) - intervals.begin());
    std::printf("  %-58s %8zu\n", "frames shown", shownFrames.size());
    std::printf("  %-58s %8.1f ms\n", "frame time, median", sorted[sorted.size() / 2]);
    std::printf("  %-58s %8.1f ms (frame %zu)\n", "frame time, worst", intervals[worst], worst + 2);
    std::printf("  frame times:");
    for (size_t i = 0; i < intervals.size(); ++i) std::printf("%s %.0f", i % 16 ? "" : "\n   ", intervals[i]);
    std::printf("\n");
    return 0;
}
