/*
 * Turns a scene type into the flags, texts, colours and fog that the frame's layers read.
 * switchScene records the type, resets the flags to their defaults, and lets applySettings switch
 * on what the type needs and start its envelopes. It then hands fog and clear colour to GL and
 * measures the current text. Reaching CrashEnd also stops the music and releases the stream.
 */
#include "director/scenes.h"

#include <GL/gl.h>

#include "audio/music.h"
#include "director/demo_clock.h"
#include "director/envelopes.h"
#include "effects/console_frame.h"
#include "effects/texts.h"
#include "gl/screen.h"

// The clock walks this table by scene index, so its order pairs entry by entry with sceneBars.
const SceneType sceneTypeTable[sceneCount] = {
    SceneType::BootBanner, SceneType::BootLoading, SceneType::BootRasterBars, SceneType::Terrain,
    SceneType::TerrainSlogan, SceneType::KickSlogan, SceneType::TitleSolid, SceneType::Logo,
    SceneType::BarLattice, SceneType::SphereSlogan, SceneType::Fractal, SceneType::Credits,
    SceneType::Crash, SceneType::CrashEnd,
};

SceneSettings sceneSettings;

// Fog, sceneStartTime and currentText are not reset: each keeps its last value until a type sets
// it again.
static void resetToDefaults(SceneSettings& s) {
    s.consoleOn = s.consoleTextOn = s.rasterBarsOn = s.crashOn = false;
    s.sloganOn = s.solidOn = s.copperOn = false;
    s.terrainOn = s.sphereLatticeOn = s.fractalOn = s.barLatticeOn = false;
    s.titlePictureOn = s.logoPictureOn = s.emblemPictureOn = false;
    // The star is on by default; the boot, terrain and crash types turn it off.
    s.starOn = true;
    s.clearColour[0] = s.clearColour[1] = s.clearColour[2] = 0.0f;
    s.consoleLeft = 0;
}

static void setConsoleColour(SceneSettings& s) {
    for (int i = 0; i < 3; ++i) s.clearColour[i] = consoleColour[i];
}

// Envelope C ends after about 0.63 demoTime units (pi/2 / 2.5), B after about 1.57, and the flash
// after about 0.79.
static void beatTrigger() {
    startEnvelopeC(2.5f);
    startEnvelopeB(1.0f);
    startFlash();
}

static void bootScene(SceneSettings& s, const char* text) {
    s.consoleOn = true;
    s.consoleTextOn = true;
    s.starOn = false;
    s.currentText = text;
    setConsoleColour(s);
}

// Example with width 1280, ratioX 16, consoleBorder 8 and consoleAdvance 24: 640 - 32 - 8 - 552 =
// 48.
static int loadingConsoleLeft() {
    return screenWidth / 2 - 2 * ratioX - screenLayout.consoleBorder - 23 * screenLayout.consoleAdvance;
}

static int crashConsoleLeft() { return screenWidth / 2 - 22 * screenLayout.consoleAdvance; }

static void crashScene(SceneSettings& s) {
    s.crashOn = true;
    s.starOn = false;
    s.currentText = crashText;
    s.consoleLeft = crashConsoleLeft();
}

// now is read once, so every start time and envelope trigger in a case uses the same demoTime.
static void applySettings(SceneSettings& s, int type) {
    const float now = demoClock.demoTime;
    switch (static_cast<SceneType>(type)) {
    case SceneType::BootBanner:
        s.sceneStartTime = now;
        bootScene(s, bannerText);
        break;
    // BootLoading and BootRasterBars keep the banner's sceneStartTime, so sceneAge keeps counting
    // through all three boot scenes.
    case SceneType::BootLoading:
        bootScene(s, loadingText);
        s.consoleLeft = loadingConsoleLeft();
        break;
    case SceneType::BootRasterBars:
        bootScene(s, loadingText);
        s.consoleLeft = loadingConsoleLeft();
        s.rasterBarsOn = true;
        break;
    case SceneType::Terrain:
        s.sceneStartTime = now;
        s.terrainOn = true;
        s.starOn = false;
        startEnvelopeB(0.125f);
        break;
    case SceneType::TitleSolid:
        // sceneAge starts at 4 here, so the solid appears already 64 degrees into its turn (16 *
        // sceneAge in drawSolid).
        s.sceneStartTime = now - 4.0f;
        s.titlePictureOn = true;
        s.solidOn = true;
        s.fogColour[0] = 0.0f;
        s.fogColour[1] = 0.2f;
        s.fogColour[2] = 0.4f;
        s.fogColour[3] = 1.0f;
        s.fogStart = 24.0f;
        s.fogEnd = 32.0f;
        beatTrigger();
        break;
    case SceneType::SphereSlogan:
        s.sceneStartTime = now;
        s.sphereLatticeOn = s.copperOn = s.sloganOn = true;
        s.currentText = dubstepSlogan;
        beatTrigger();
        break;
    case SceneType::Fractal:
        s.sceneStartTime = now;
        s.fractalOn = true;
        beatTrigger();
        break;
    case SceneType::BarLattice:
        s.sceneStartTime = now;
        s.barLatticeOn = true;
        beatTrigger();
        break;
    case SceneType::Logo:
        s.sceneStartTime = now;
        s.logoPictureOn = true;
        beatTrigger();
        break;
    case SceneType::KickSlogan:
        s.sceneStartTime = now;
        s.copperOn = s.sloganOn = true;
        s.currentText = kickSlogan;
        break;
    case SceneType::Credits:
        // Same offset as TitleSolid: sceneAge starts at 4.
        s.sceneStartTime = now - 4.0f;
        s.emblemPictureOn = s.sloganOn = true;
        s.currentText = creditsSlogan;
        beatTrigger();
        break;
    case SceneType::Crash:
        s.sceneStartTime = now;
        crashScene(s);
        // At rate 0.125, envelope A falls over about 12.6 demoTime units, and through
        // beatOscillation it drives the CRT's sync.
        startEnvelopeA(0.125f);
        break;
    // Keeps the Crash scene's sceneStartTime, so the crash box's age runs on.
    case SceneType::CrashEnd:
        crashScene(s);
        break;
    // Neither sceneStartTime nor envelope B is restarted, so the terrain's time and its falling
    // sync carry on from the Terrain scene.
    case SceneType::TerrainSlogan:
        s.terrainOn = s.copperOn = s.sloganOn = true;
        s.starOn = false;
        s.currentText = evilSlogan;
        break;
    default:
        break;  // unknown types keep only the defaults
    }
}

void switchScene(int type) {
    SceneSettings& s = sceneSettings;
    s.currentSceneType = type;
    resetToDefaults(s);
    applySettings(s, type);
    // With musicStarted false, the next clock step runs the pre-roll branch again. Since
    // musicReleased is set, that branch only counts the start and returns to following, where the
    // scene index no longer moves.
    if (type == static_cast<int>(SceneType::CrashEnd)) {
        // The show ends here: the music stops for good.
        demoClock.musicStarted = false;
        if (!demoClock.musicReleased) musicControl.release();
        demoClock.musicReleased = true;
    }
    // GL gets the fog and clear colour on every switch, including types that leave them unchanged.
    glFogf(GL_FOG_START, s.fogStart);
    glFogf(GL_FOG_END, s.fogEnd);
    glFogfv(GL_FOG_COLOR, s.fogColour);
    glClearColor(s.clearColour[0], s.clearColour[1], s.clearColour[2], 1.0f);
    measureText(s.currentText);
}
