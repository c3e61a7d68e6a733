/*
 * Fills every platform seam with the browser's window, boxes, counter, GL lookup, music and
 * embedded assets, and gives the loop to the browser's animation frames; frames and the exit code
 * go to the page's script.
 */
#include "backends/web/web_platform.h"

#include <emscripten/emscripten.h>

#include "backends/web/web_backend.h"
#include "gl/asset_store.h"

void installWebPlatform() {
    windowBackend = webWindowBackend;
    showMessageBox = webMessageBox;
    counterSource = webCounter;
    glProcLookup = webGlLookup;
    musicControl = pageMusicControl;
    assetLookup = findEmbeddedAsset;
}

void runEachAnimationFrame(void (*pass)()) { emscripten_set_main_loop(pass, 0, true); }

void stopAnimationFrames() { emscripten_cancel_main_loop(); }

EM_JS(void, keepFrameInPage, (double frame), { Module.cinderveilPage.keepFrame(frame); });
EM_JS(void, tellPageEnded, (int exitCode), { Module.cinderveilPage.ended(exitCode); });

// The frame crosses to JavaScript as a double, exact for any count below 2^53.
void pageKeepFrame(int64_t frame) { keepFrameInPage(double(frame)); }
void pageEnded(int exitCode) { tellPageEnded(exitCode); }
