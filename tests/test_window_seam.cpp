// The window and the frame loop through the platform seam: a recording
// backend in place of SDL shows the order of window creation and shutdown,
// what a failure in the middle takes down, and the order of the loop's
// steps. The GPU objects are real (the off-screen test context), so their
// release before the context goes is seen on real GL.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/app.h"
#include "app/window.h"
#include "director/envelopes.h"
#include "director/statistics_overlay.h"
#include "effects/star_mesh.h"
#include "gl/gpu_registry.h"
#include "gl_test_context.h"
#include "platform/keys.h"
#include "platform/services.h"
#include "platform/window_backend.h"
#include "test_platform.h"
#include "timing/frame_timer.h"

namespace {

using Calls = std::vector<std::string>;
// Each fake appends a label here; the tests compare the whole sequence, so an extra, missing or
// reordered step fails. SetUp clears it.
Calls calls;

// What the recording backend does and what it saw.
struct Fake {
    // Each flag makes its fake report failure while still recording its call; the failure-path
    // test sets exactly one of them through a pointer to member.
    bool desktopFails = false, windowFails = false, contextFails = false, pipelineFails = false;
    bool displayModeRefused = false;  // full screen cannot be had
    bool unbindFails = false;
    // Handed back unchanged by requestVsync; the tests expect swapInterval() to report the same
    // value, including -1 and 0.
    int vsyncObtained = 1;           // what the driver grants
    int drawableWidth = 0, drawableHeight = 0;
    bool windowMade = false, contextMade = false;
    int windowX = 0, windowY = 0, windowWidth = 0, windowHeight = 0;
    // Snapshots taken inside openWindow, so a test can check that the layout and the star mesh
    // already existed when the window was asked for.
    int starXAtWindow = 0;
    bool starMeshAtWindow = false;
    int screenWidthAtPipeline = 0;
    // fakeUnbind checks whether this target's framebuffer is already 0, which tells whether the
    // GPU objects were released before the context was unbound.
    RenderTarget* target = nullptr;  // made by the pipeline, on real GL
    std::vector<WindowEvent> script; // the event queue; an empty-kind entry is an empty queue
    // Index of the next script entry; a test reads it afterwards to see how many entries the loop
    // consumed.
    size_t next = 0;
    // Compared with the draw count after it is incremented, so 2 fails the second draw; -1 never
    // matches because the count starts at 1.
    int drawsBeforeFailure = -1;     // drawFrame returns false on that draw
    int draws = 0;
    // keyDown['A'] sampled at each draw, to see which frames saw the key held.
    std::vector<int> keyAAtDraw;
} fake;

// One message box as passed to showMessageBox; every test expects none except the one about a
// failed release.
struct Box {
    std::string text, caption;
    MessageBoxKind kind;
};
std::vector<Box> boxes;

bool fakeOpenDisplay() { return true; }
void fakeCloseDisplay() {}
// Fills in 1280 x 1024 even when it fails; only the return value carries the failure.
bool fakeDesktopSize(int& width, int& height) {
    calls.push_back("desktop");
    width = 1280;
    height = 1024;
    return !fake.desktopFails;
}
// Records the geometry and snapshots layout and mesh; with displayModeRefused it clears
// fullscreenWanted, and the shutdown test then expects no display-mode restore.
bool fakeOpenWindow(const char*, int x, int y, int width, int height, bool& fullscreenWanted) {
    calls.push_back("window");
    fake.windowX = x, fake.windowY = y, fake.windowWidth = width, fake.windowHeight = height;
    fake.starXAtWindow = screenLayout.starX;
    fake.starMeshAtWindow = starMesh.vertices[0] != 0.0f || starMesh.vertices[1] != 0.0f;
    if (fake.displayModeRefused) fullscreenWanted = false;
    fake.windowMade = !fake.windowFails;
    return fake.windowMade;
}
bool fakeCreateContext() {
    calls.push_back("context");
    fake.contextMade = !fake.contextFails;  // the test context is already current
    return fake.contextMade;
}
int fakeRequestVsync() {
    calls.push_back("vsync");
    return fake.vsyncObtained;
}
void fakeSetIcon(const unsigned char*, int, int) { calls.push_back("icon"); }
void fakeShowWindow() { calls.push_back("show"); }
void fakeDrawableSize(int& width, int& height) {
    width = fake.drawableWidth;
    height = fake.drawableHeight;
}
// Returns false for an empty-kind entry (a pass that finds no event) and true otherwise; once the
// script is used up it produces Quit so the loop always stops, and logs that so an unexpected run
// past the script shows in the sequence.
bool fakeTakeEvent(WindowEvent& event) {
    if (fake.next >= fake.script.size()) {  // every test ends, whatever the loop does
        calls.push_back("quit (end of script)");
        event = WindowEvent{WindowEvent::Kind::Quit};
        return true;
    }
    event = fake.script[fake.next++];
    if (event.kind == WindowEvent::Kind::Other) {
        calls.push_back("empty");
        return false;
    }
    calls.push_back("event");
    return true;
}
void fakeSwap() { calls.push_back("swap"); }
void fakeRestoreDisplayMode() { calls.push_back("restore display mode"); }
bool fakeHasContext() { return fake.contextMade; }
// The label depends only on the target's state, not on unbindFails, so a failing unbind still
// shows whether the GPU objects were already gone.
bool fakeUnbind() {
    const bool released = fake.target && fake.target->framebuffer == 0;
    calls.push_back(released ? "unbind, GPU objects gone" : "unbind, GPU objects alive");
    return !fake.unbindFails;
}
void fakeDeleteContext() {
    calls.push_back("delete context");
    fake.contextMade = false;
}
// Logs nothing when no window exists, so a failure that left no window adds no label; the label
// shows whether frameTimer was still alive when the window went.
void fakeDestroyWindow() {
    if (!fake.windowMade) return;
    calls.push_back(frameTimer ? "destroy window, timer alive" : "destroy window, timer gone");
    fake.windowMade = false;
}

void fakeOpenMusic() { calls.push_back("music"); }
// Records screenWidth at this moment, then makes the timer and a real 4 x 4 target before
// returning the failure flag, so a failing pipeline still leaves objects that shutdown must
// release.
bool fakeStartPipeline() {
    calls.push_back("pipeline");
    fake.screenWidthAtPipeline = screenWidth;
    frameTimer = new FrameTimer();
    fake.target = gpuRegistry.createRenderTarget(4, 4, GL_RGBA8, GL_REPEAT, GL_NEAREST);
    return !fake.pipelineFails;
}

// A false return is what ends the loop on a failed frame.
bool fakeDrawFrame() {
    calls.push_back("draw");
    fake.keyAAtDraw.push_back(keyDown['A']);
    return ++fake.draws != fake.drawsBeforeFailure;
}

// Returns true whatever the box shows.
bool recordBox(const char* text, const char* caption, MessageBoxKind kind) {
    boxes.push_back({text, caption, kind});
    return true;
}

// Designated initialisers name requestVsync; the unnamed table in the vsync test stops before it,
// leaving that entry null.
const WindowBackend recordingBackend{
    .openDisplay = fakeOpenDisplay,
    .closeDisplay = fakeCloseDisplay,
    .readDesktopSize = fakeDesktopSize,
    .openWindow = fakeOpenWindow,
    .createContext = fakeCreateContext,
    .setIcon = fakeSetIcon,
    .showWindow = fakeShowWindow,
    .readDrawableSize = fakeDrawableSize,
    .takeEvent = fakeTakeEvent,
    .swapBuffers = fakeSwap,
    .restoreDisplayMode = fakeRestoreDisplayMode,
    .release = {fakeHasContext, fakeUnbind, fakeDeleteContext, fakeDestroyWindow},
    .requestVsync = fakeRequestVsync,
};

// A default event is the empty-kind entry: a pass that finds the queue empty.
WindowEvent empty() { return WindowEvent{}; }
WindowEvent key(WindowEvent::Kind kind, int code) {
    WindowEvent e{kind};
    e.key = code;
    return e;
}
WindowEvent down(int code) { return key(WindowEvent::Kind::KeyDown, code); }
WindowEvent up(int code) { return key(WindowEvent::Kind::KeyUp, code); }
// activity(true) is what lets a minimised loop draw again.
WindowEvent activity(bool drawing) {
    WindowEvent e{WindowEvent::Kind::Activity};
    e.drawing = drawing;
    return e;
}

// SetUp resets every global the window code reads, so tests that loop over cases call it again to
// start each case afresh; TearDown frees any timer left and puts back the test platform, the real
// show start and the real message box.
class WindowSeam : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(openGlTestContext(64, 48)) << glTestContextError();
        fake = Fake{};
        calls.clear();
        boxes.clear();
        windowBackend = recordingBackend;
        showStart = {fakeOpenMusic, fakeStartPipeline};
        showMessageBox = recordBox;
        fullscreen = false;
        windowWidth = 800, windowHeight = 600;
        active = true;
        showStatistics = false;
        flashEnvelope = Envelope{};
        starMesh = StarMesh{};
        for (int32_t& k : keyDown) k = 0;
        settleKeyReleases();
    }
    void TearDown() override {
        // Shutdown already nulls frameTimer; this frees one left by a test that never shuts down,
        // and deleting a null pointer does nothing.
        delete frameTimer;
        frameTimer = nullptr;
        installTestPlatform();
        showStart = realShowStart;
        showMessageBox = platformMessageBox;
    }
};

TEST_F(WindowSeam, CreationRunsInOrderFromLayoutToPipeline) {
    // The drawable comes out 806 x 606 for a requested 800 x 600, so the expectations below can
    // tell the requested size from the one obtained.
    fake.drawableWidth = 806, fake.drawableHeight = 606;  // the frame came out thinner
    ASSERT_TRUE(createWindow("title", false));
    EXPECT_EQ(calls, (Calls{"desktop", "window", "context", "vsync", "icon", "music", "show", "pipeline"}));
    // Layout and star mesh before the window, from the requested size.
    EXPECT_EQ(fake.starXAtWindow, 754);
    EXPECT_TRUE(fake.starMeshAtWindow);
    // Centred on the 1280 x 1024 desktop: (1280 - 800) / 2 = 240 and (1024 - 600) / 2 = 212.
    EXPECT_EQ(fake.windowX, (1280 - 800) / 2);
    EXPECT_EQ(fake.windowY, (1024 - 600) / 2);
    EXPECT_EQ(fake.windowWidth, 800);
    // The pipeline sees the size the shown window really got; the layout
    // keeps its 800 x 600 basis.
    EXPECT_EQ(fake.screenWidthAtPipeline, 806);
    // Height, like width, is taken from the drawable size read back after the window is shown.
    EXPECT_EQ(screenHeight, 606);
    EXPECT_EQ(screenLayout.starX, 754);
    EXPECT_TRUE(boxes.empty());
}

TEST_F(WindowSeam, VsyncIsAskedRightAfterTheContextAndARefusalIsNoFailure) {
    // Each granted value, -1, 1 or 0, is reported as-is and none of them raises a box; SetUp and
    // shutdownWindow bracket each case.
    for (int obtained : {-1, 1, 0}) {
        SetUp();
        fake.vsyncObtained = obtained;
        ASSERT_TRUE(createWindow("title", false)) << obtained;
        EXPECT_EQ(calls, (Calls{"desktop", "window", "context", "vsync", "icon", "music", "show", "pipeline"}))
            << obtained;
        EXPECT_EQ(swapInterval(), obtained);
        EXPECT_TRUE(boxes.empty()) << obtained;
        shutdownWindow();
    }
    // A table that does not name the entry (the browser's, the benchmarks'
    // off-screen one) asks for nothing and says so.
    const WindowBackend unnamed{
        fakeOpenDisplay, fakeCloseDisplay, fakeDesktopSize, fakeOpenWindow, fakeCreateContext, fakeSetIcon,
        fakeShowWindow,  fakeDrawableSize, fakeTakeEvent,   fakeSwap,       fakeRestoreDisplayMode,
        {fakeHasContext, fakeUnbind, fakeDeleteContext, fakeDestroyWindow},
    };
    // Positional initialisation ends after release, so requestVsync is null; createWindow then
    // makes no vsync call and swapInterval reports 0.
    SetUp();
    windowBackend = unnamed;
    ASSERT_TRUE(createWindow("title", false));
    EXPECT_EQ(calls, (Calls{"desktop", "window", "context", "icon", "music", "show", "pipeline"}));
    EXPECT_EQ(swapInterval(), 0);
}

// The second argument true makes createWindow skip the desktop query and use 1024 x 768 at the
// origin.
TEST_F(WindowSeam, FixedBuildTakesTheDesktopAs1024By768WithoutAsking) {
    fullscreen = true;
    ASSERT_TRUE(createWindow("title", true));
    EXPECT_EQ(calls.front(), "window");  // the display's size is not read
    EXPECT_EQ(fake.windowX, 0);
    EXPECT_EQ(fake.windowY, 0);
    EXPECT_EQ(fake.windowWidth, 1024);
    EXPECT_EQ(fake.windowHeight, 768);
    EXPECT_EQ(fake.starXAtWindow, 974);
}

TEST_F(WindowSeam, ShutdownRestoresTheModeThenReleasesGpuContextWindowAndTimer) {
    // The display mode is restored only when full screen was both wanted and granted; a refusal or
    // a windowed run skips that step.
    const struct {
        bool fullscreen, modeRefused;
        Calls expected;
    } cases[] = {
        {true, false,
         {"restore display mode", "unbind, GPU objects gone", "delete context", "destroy window, timer alive"}},
        // Windowed at the desktop size: the display mode is not touched.
        {true, true, {"unbind, GPU objects gone", "delete context", "destroy window, timer alive"}},
        {false, false, {"unbind, GPU objects gone", "delete context", "destroy window, timer alive"}},
    };
    for (const auto& c : cases) {
        SetUp();
        fullscreen = c.fullscreen;
        fake.displayModeRefused = c.modeRefused;
        ASSERT_TRUE(createWindow("title", false));
        // Cleared after creation so only the shutdown calls are compared.
        calls.clear();
        shutdownWindow();
        EXPECT_EQ(calls, c.expected) << "full screen " << c.fullscreen << ", refused " << c.modeRefused;
        // The destroy label says the timer was alive and it is null afterwards, so the timer is
        // freed after the window.
        EXPECT_EQ(frameTimer, nullptr);
        EXPECT_TRUE(boxes.empty());
    }
}

// Even with a failed unbind the context and window are still released and the timer freed; the
// failure only adds one information box.
TEST_F(WindowSeam, AFailedReleaseIsReportedAndShutdownGoesOn) {
    ASSERT_TRUE(createWindow("title", false));
    fake.unbindFails = true;
    calls.clear();
    shutdownWindow();
    EXPECT_EQ(calls, (Calls{"unbind, GPU objects gone", "delete context", "destroy window, timer alive"}));
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, "Release Of DC And RC Failed.");
    EXPECT_EQ(boxes[0].caption, "SHUTDOWN ERROR");
    EXPECT_EQ(boxes[0].kind, MessageBoxKind::Information);
    EXPECT_EQ(frameTimer, nullptr);
}

// Each case sets one flag: a desktop failure stops at once, a window failure leaves nothing to
// take down, a context failure destroys the window before any timer exists, and a pipeline failure
// in full screen runs the whole shutdown including the mode restore.
TEST_F(WindowSeam, AFailureInTheMiddleTakesDownWhatWasMade) {
    const struct {
        const char* name;
        bool Fake::*fails;
        bool fullscreen;
        Calls expected;
        const char* error;
    } cases[] = {
        {"desktop", &Fake::desktopFails, false, {"desktop"}, "cannot read the display's size"},
        {"window", &Fake::windowFails, false, {"desktop", "window"}, "cannot create the window"},
        {"context", &Fake::contextFails, false, {"desktop", "window", "context", "destroy window, timer gone"},
         "cannot create an OpenGL context"},
        {"pipeline", &Fake::pipelineFails, true,
         {"desktop", "window", "context", "vsync", "icon", "music", "show", "pipeline", "restore display mode",
          "unbind, GPU objects gone", "delete context", "destroy window, timer alive"},
         "OpenGL 2.0 is not available"},
    };
    for (const auto& c : cases) {
        SetUp();
        fullscreen = c.fullscreen;
        fake.*c.fails = true;
        EXPECT_FALSE(createWindow("title", false)) << c.name;
        EXPECT_EQ(calls, c.expected) << c.name;
        EXPECT_STREQ(windowError(), c.error) << c.name;
        EXPECT_FALSE(fake.windowMade) << c.name;
        EXPECT_FALSE(fake.contextMade) << c.name;
        EXPECT_EQ(frameTimer, nullptr) << c.name;
        EXPECT_TRUE(boxes.empty()) << c.name;
    }
}

// A pass that takes an event does nothing else; a pass that finds the queue empty draws only when
// active, yet swaps either way, except that the first frame is drawn regardless of the active
// flag.
TEST_F(WindowSeam, TheFirstFrameIsDrawnWhileMinimisedAndEachPassTakesOneEventOrDraws) {
    active = false;
    fake.script = {empty(), activity(true), down('B'), empty(), down(keyEscape), empty()};
    runLoop(fakeDrawFrame);
    EXPECT_EQ(calls, (Calls{"draw", "swap",           // the first frame, whatever the flag
                            "empty", "swap",          // minimised: nothing drawn, still swapped
                            "event", "event",         // one event per pass, nothing else
                            "empty", "draw", "swap",  //
                            "event", "empty", "draw"}));  // Escape: no swap on the ending pass
}

// The Quit event ends the loop in its own pass, with no draw or swap, and the trailing empty entry
// is never read.
TEST_F(WindowSeam, QuitEndsTheLoopInThePassThatTakesIt) {
    fake.script = {empty(), WindowEvent{WindowEvent::Kind::Quit}, empty()};
    runLoop(fakeDrawFrame);
    EXPECT_EQ(calls, (Calls{"draw", "swap", "empty", "draw", "swap", "event"}));
}

// Both endings take the same path: the pass that finds the queue empty draws, the loop ends
// without a swap, and the F1 and Enter taken earlier have shown their effects and cleared their
// keys.
TEST_F(WindowSeam, TheEndingPassDrawsThenSkipsTheSwapButHandlesF1AndEnter) {
    // Ended by Escape after the frame, or by a frame that fails.
    const struct {
        const char* name;
        bool escape;
        int failingDraw;
    } cases[] = {{"Escape", true, -1}, {"failed frame", false, 2}};
    for (const auto& c : cases) {
        SetUp();
        // -1 never matches, so the Escape case draws successfully until Escape ends it.
        fake.drawsBeforeFailure = c.failingDraw;
        fake.script = {down(keyF1), down(keyEnter)};
        if (c.escape) fake.script.push_back(down(keyEscape));
        fake.script.push_back(empty());
        runLoop(fakeDrawFrame);
        Calls expected{"draw", "swap", "event", "event"};
        if (c.escape) expected.push_back("event");
        expected.insert(expected.end(), {"empty", "draw"});
        EXPECT_EQ(calls, expected) << c.name;
        EXPECT_TRUE(showStatistics) << c.name;
        EXPECT_EQ(keyDown[keyF1], 0) << c.name;
        EXPECT_TRUE(flashEnvelope.active) << c.name;
        EXPECT_EQ(keyDown[keyEnter], 0) << c.name;
    }
}

// Draws see A as 0 (first frame), 1 (after down and up in two event passes), 0 and 0 (the Escape
// pass); the tap of Escape ends the loop at the draw after it.
TEST_F(WindowSeam, KeyReleasesSettleInEveryIdlePass) {
    // 'A' pressed and released between two passes is seen held by one frame,
    // then released; an Escape tapped the same way still ends the loop.
    fake.script = {down('A'), up('A'), empty(), empty(), down(keyEscape), up(keyEscape), empty(), empty()};
    runLoop(fakeDrawFrame);
    EXPECT_EQ(fake.keyAAtDraw, (std::vector<int>{0, 1, 0, 0}));
    EXPECT_EQ(calls.back(), "draw");
    // Seven entries consumed means the final empty entry is never taken.
    EXPECT_EQ(fake.next, 7u) << "the loop ended in the pass after the tap";
}

}  // namespace
