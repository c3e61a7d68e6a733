// Frame costs on this machine's GL (llvmpipe without a GPU), at 1024 x 768
// or the size given (`bench_frame 854x480 [frames]`): for every scene type,
// in the order the show meets them, the first frame after the scene change
// and the median of the frames after it, split into the scene's layers and
// the post-processing chain, and the worst frame against the median; the
// chain against the sum of its passes each drawn alone; and the heap
// allocations per frame.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <new>
#include <string>
#include <vector>

#include "app/window.h"
#include "audio/music.h"
#include "backends/sdl/sdl_platform.h"
#include "director/demo_clock.h"
#include "director/frame.h"
#include "director/post_chain.h"
#include "director/scenes.h"
#include "director/show_start.h"
#include "director/warm_up.h"
#include "effects/star_mesh.h"
#include "gl/gl_api.h"
#include "gl/gpu_registry.h"
#include "gl/pipeline.h"
#include "gl/screen_helpers.h"
#include "platform/services.h"
#include "tools/capture/capture_context.h"

// Every allocation through operator new on the thread that draws is counted
// while `countingAllocations` is set (the driver's own threads are not).
static thread_local bool countingAllocations = false;
static long allocationCount = 0;

void* operator new(std::size_t size) {
    if (countingAllocations) ++allocationCount;
    if (void* p = std::malloc(size ? size : 1)) return p;
    throw std::bad_alloc();
}
void* operator new[](std::size_t size) { return operator new(size); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
    if (countingAllocations) ++allocationCount;
    return std::malloc(size ? size : 1);
}
void* operator new[](std::size_t size, const std::nothrow_t& t) noexcept { return operator new(size, t); }
// The replaced operator new takes its memory from malloc, so free is the
// matching release; the compiler cannot see that pairing.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { operator delete(p); }
void operator delete[](void* p, std::size_t) noexcept { operator delete(p); }

namespace {

int width = 1024;
int height = 768;

// The show's clock runs on frames of 1/60 s, whatever a frame really costs,
// so every run draws the same pictures.
int64_t ticks = 0;
int64_t tickFrequency() { return 60; }
int64_t tickCount() { return ticks; }
void silent() {}
double noPosition() { return -1.0; }  // the scene never advances by itself

double nowMs() {
    using namespace std::chrono;
    return duration<double, std::milli>(steady_clock::now().time_since_epoch()).count();
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// Time of `draw` with the GL finished before and after.
template <typename F>
double timedMs(F draw) {
    glFinish();
    const double start = nowMs();
    draw();
    glFinish();
    return nowMs() - start;
}

void switchToScene(int type) {
    ticks += 60;
    demoClock.demoTime = static_cast<float>(ticks) / 60.0f * 1.7453293f;
    switchScene(type);
}

const char* passName(const ShaderProgram* p) {
    if (p == copyProgram.program) return "copy";
    if (p == blurHProgram.program) return "blur h";
    if (p == blurVProgram.program) return "blur v";
    if (p == glowProgram.program) return "glow";
    if (p == copperProgram.program) return "copper";
    if (p == feedbackProgram.program) return "feedback";
    if (p == filterProgram.program) return "filter";
    if (p == tvProgram.program) return "tv";
    if (p == crtProgram.program) return "crt";
    if (p == mirrorProgram.program) return "mirror";
    if (p == radialProgram.program) return "radial";
    return "?";
}

// Draws one recorded pass again, alone, with what GL received the first time.
void replay(const PassRecord& r) {
    ShaderPass pass(r.program, r.destination);
    for (int i = 0; i < r.sourceCount; ++i) {
        const PassRecord::Source& s = r.sources[i];
        r.program->bindTexture(s.location, s.texture, s.unit);
    }
    for (int i = 0; i < r.uniformCount; ++i) {
        const PassRecord::Value& u = r.uniforms[i];
        const float* v = u.values;
        if (u.count == 1) r.program->setUniform1f(u.location, v[0]);
        if (u.count == 2) r.program->setUniform2f(u.location, v[0], v[1]);
        if (u.count == 3) r.program->setUniform3f(u.location, v[0], v[1], v[2]);
        if (u.count == 4) r.program->setUniform4f(u.location, v[0], v[1], v[2], v[3]);
    }
    pass.draw();
}

// The scene types in the order the show first applies them.
constexpr int showOrder[14] = {0, 1, 2, 3, 13, 9, 4, 8, 7, 5, 6, 10, 11, 12};

// One round over the 14 scene types, each first met here: the scene's
// first frame, timed like the others (a first frame pays for whatever GL
// meets for the first time, such as llvmpipe compiling a shader variant for
// a new combination of state), then `framesPerType` frames.
void benchSceneTypes(int framesPerType) {
    std::printf("scene  first ms  median ms  worst/median  layers ms  chain ms  first-frame allocations   (median "
                "of %d frames after the scene's first)\n",
                framesPerType);
    long allocationsInFirst = 0, allocationsAfterFirst = 0;
    double worstRatio = 0.0;
    int worstType = 0;
    for (int type : showOrder) {
        switchToScene(type);
        ++ticks;
        countingAllocations = true;
        const double first = timedMs([] { renderFrame(); });
        countingAllocations = false;
        swapCaptureBuffers();
        const long allocationsThisFirst = allocationCount;
        allocationsInFirst += allocationCount;
        allocationCount = 0;
        std::vector<double> frame, layers, chain;
        for (int i = 0; i < framesPerType; ++i) {
            ++ticks;
            countingAllocations = true;
            const double l = timedMs(composeScene);
            const double c = timedMs(runPostChain);
            countingAllocations = false;
            swapCaptureBuffers();
            layers.push_back(l);
            chain.push_back(c);
            frame.push_back(l + c);
        }
        allocationsAfterFirst += allocationCount;
        allocationCount = 0;
        const double worst = std::max(first, *std::max_element(frame.begin(), frame.end()));
        const double ratio = worst / median(frame);
        if (ratio > worstRatio) {
            worstRatio = ratio;
            worstType = type;
        }
        std::printf("%5d  %8.1f  %9.1f  %12.2f  %9.1f  %8.1f  %23ld\n", type, first, median(frame), ratio,
                    median(layers), median(chain), allocationsThisFirst);
    }
    std::printf("worst frame / median over all scene types: %.2f (scene type %d)\n", worstRatio, worstType);
    std::printf("heap allocations on the drawing thread: %ld in the 14 first frames, %ld in the %d frames after "
                "them\n\n",
                allocationsInFirst, allocationsAfterFirst, 14 * framesPerType);
}

void benchChainAgainstPasses(int type, int repeats) {
    switchToScene(type);
    ++ticks;
    renderFrame();
    ++ticks;
    composeScene();
    PassRecorder recorder;
    passRecorder = &recorder;
    runPostChain();
    passRecorder = nullptr;

    // Each round times the whole chain and then each pass alone, so that
    // other load on the machine falls on both alike; the rounds' ratios of
    // chain to sum of passes are compared (a sum of per-pass minimums would
    // be biased low against the minimum of the whole chain).
    std::vector<double> chainTimes, sumTimes, ratios, idleTimes;
    std::vector<std::vector<double>> passTimes(recorder.count);
    for (int round = 0; round < repeats; ++round) {
        const double chain = timedMs(runPostChain);
        double sum = 0;
        for (int p = 0; p < recorder.count; ++p) {
            selectQuadArrays();
            const double t = timedMs([&] { replay(recorder.passes[p]); });
            passTimes[p].push_back(t);
            sum += t;
        }
        chainTimes.push_back(chain);
        sumTimes.push_back(sum);
        ratios.push_back(chain / sum);
        idleTimes.push_back(timedMs([] {}));  // what the two waits cost with nothing drawn
    }
    std::printf("scene type %d: %d full-screen draws (medians of %d rounds)\n", type, recorder.count, repeats);
    for (int p = 0; p < recorder.count; ++p) {
        std::printf("  pass %2d  %-8s %6.2f ms\n", p, passName(recorder.passes[p].program), median(passTimes[p]));
    }
    std::printf("  chain %.1f ms, sum of its passes alone %.1f ms: chain / sum = %.3f "
                "(an empty timed draw costs %.3f ms)\n\n",
                median(chainTimes), median(sumTimes), median(ratios), median(idleTimes));
}

}  // namespace

int main(int argc, char** argv) {
    installSdlPlatform();
    int argument = 1;
    if (argc > argument && std::sscanf(argv[argument], "%dx%d", &width, &height) == 2) ++argument;
    const int framesPerType = argc > argument ? std::atoi(argv[argument]) : 5;
    counterSource = CounterSource{tickFrequency, tickCount};
    musicControl = MusicControl{noMusicControl.open, silent, noPosition, silent};
    showMessageBox = captureMessageBox;
    std::string error;
    screenWidth = windowWidth = width;
    screenHeight = windowHeight = height;
    if (!openCaptureContext(width, height, error)) {
        std::fprintf(stderr, "bench_frame: %s\n", error.c_str());
        return 1;
    }
    screenLayout = computeScreenLayout(width, height);
    buildStarMesh(starSize);
    if (!startPipeline()) return 1;
    // The music's scenes, as they come after the pre-roll: warmed up.
    finishWarmUp();
    demoClock.musicStarted = true;
    std::printf("renderer: %s, %d x %d\n\n", reinterpret_cast<const char*>(glGetString(GL_RENDERER)), width,
                height);

    benchSceneTypes(framesPerType);
    benchChainAgainstPasses(static_cast<int>(SceneType::Terrain), 9);
    benchChainAgainstPasses(static_cast<int>(SceneType::SphereSlogan), 9);
    closeCaptureContext();
    return 0;
}
