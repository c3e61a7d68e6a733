// Entry point of the browser program. The page (backends/web/page/page.js) calls
// main() once "fullscreen mode?" is answered and the music is decoded; the
// loop then runs as the browser's animation-frame callback: each callback
// takes the pending events one per pass, as the desktop loop does, until a
// pass draws a frame, which the browser shows when the callback returns.
//
// The page's address may ask for a capture-like run, with time taken from
// the frame number (as the capture tool does), for tests and comparisons:
//   --frame-rate R   time is frame / R (R as the capture tool's --rate)
//   --size WxH       the canvas's size instead of the question's answer
//   --keep N,N,...   after drawing these frames, hand each to the page as a
//                    PNG; after the last one the show ends
// and the listener's setting that the desktop takes from the environment:
//   --picture-delay-ms N   as CINDERVEIL_PICTURE_DELAY_MS (audio/listener_settings.h)
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "app/app.h"
#include "app/window.h"
#include "audio/listener_settings.h"
#include "backends/web/web_platform.h"
#include "director/frame.h"
#include "gl/screen_size.h"
#include "timing/capture_clock.h"
#include "timing/rational.h"

namespace {

struct PageOptions {
    bool frameTime = false;
    Rational rate{30, 1};
    int width = 0, height = 0;  // 0: as the question's answer gives
    std::vector<int64_t> keep;  // ascending
    double pictureDelaySeconds = 0.0;
};

PageOptions options;
int64_t framesDrawn = 0;
size_t nextKept = 0;

bool parseFrameList(const char* text, std::vector<int64_t>& frames) {
    std::string list = text;
    size_t start = 0;
    while (start <= list.size()) {
        size_t comma = list.find(',', start);
        std::string item = list.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
        if (item.empty() || item.find_first_not_of("0123456789") != std::string::npos || item.size() > 9)
            return false;
        frames.push_back(std::atoll(item.c_str()));
        if (comma == std::string::npos) break;
        start = comma + 1;
    }
    std::sort(frames.begin(), frames.end());
    frames.erase(std::unique(frames.begin(), frames.end()), frames.end());
    return !frames.empty();
}

// One line on the console for a bad address; false stops the program.
bool parseOptions(int argc, char** argv) {
    for (int i = 1; i < argc; i += 2) {
        const char* name = argv[i];
        const char* value = i + 1 < argc ? argv[i + 1] : nullptr;
        bool ok = value != nullptr;
        if (ok && std::strcmp(name, "--frame-rate") == 0) {
            auto rate = parseRational(value);
            ok = rate && rate->num > 0 && double(rate->num) / double(rate->den) <= 1000.0;
            if (ok) {
                options.frameTime = true;
                options.rate = *rate;
            }
        } else if (ok && std::strcmp(name, "--size") == 0) {
            ok = parseScreenSize(value, options.width, options.height) == ScreenSizeText::Accepted;
        } else if (ok && std::strcmp(name, "--keep") == 0) {
            ok = parseFrameList(value, options.keep);
        } else if (ok && std::strcmp(name, "--picture-delay-ms") == 0) {
            std::optional<double> milliseconds = parsePictureDelay(value);
            ok = milliseconds.has_value();
            if (ok) options.pictureDelaySeconds = *milliseconds / 1000.0;
        } else {
            ok = false;
        }
        if (!ok) {
            std::fprintf(stderr, "cinderveil: bad page parameter %s%s%s\n", name + 2, value ? "=" : "",
                         value ? value : "");
            return false;
        }
    }
    if (!options.keep.empty() && !options.frameTime) {
        std::fprintf(stderr, "cinderveil: the page parameter keep needs frame-rate\n");
        return false;
    }
    return true;
}

void endShow() {
    stopAnimationFrames();
    finishProgram();
    pageEnded(0);
}

// A frame was drawn in the pass just run: count it and, when asked, hand it
// to the page before the browser composites it.
bool frameDrawn() {
    const int64_t frame = framesDrawn++;
    if (nextKept < options.keep.size() && options.keep[nextKept] == frame) {
        pageKeepFrame(frame);
        ++nextKept;
        if (nextKept == options.keep.size()) return false;
    }
    return true;
}

void animationFrame() {
    LoopPass pass;
    do {
        captureClock.frame = framesDrawn;
        pass = runLoopPass(renderFrame);
    } while (pass == LoopPass::TookEvent);
    const bool drawn = pass == LoopPass::Idle && active;
    if (pass == LoopPass::Ended || (drawn && !frameDrawn())) endShow();
}

}  // namespace

int main(int argc, char** argv) {
    installWebPlatform();
    if (!parseOptions(argc, argv)) {
        pageEnded(2);
        return 2;
    }
    if (options.width > 0) {
        windowWidth = options.width;
        windowHeight = options.height;
    }
    // The frame timer takes its origin during start-up, so the clock is in
    // place before it.
    if (options.frameTime) installCaptureClock(options.rate);
    if (std::string error; !applyListenerSettings(options.pictureDelaySeconds, "", error)) {
        pageEnded(1);
        return 1;
    }
    if (!startProgram(false)) {
        pageEnded(1);
        return 1;
    }
    captureClock.frame = 0;
    showFirstFrame(renderFrame);
    if (!frameDrawn()) {
        endShow();
        return 0;
    }
    runEachAnimationFrame(animationFrame);
    return 0;
}
