/*
 * Replaces the platform's counter and music control with ones driven by captureClock.frame. Time
 * becomes frame / rate, and the music only records the frames on which the show played and stopped
 * it. installCaptureClock resets that state, and removeCaptureClock restores the platform's
 * controls.
 */
#include "tools/capture/capture_clock.h"

#include "shell/music.h"
#include "shell/platform.h"

CaptureClock captureClock;

static int64_t counterFrequency() { return captureClock.rate.num; }
// The count is frame × den at frequency num: at 30000/1001, frame 30000 reads 30000 × 1001 / 30000
// = 1001 s.
static int64_t counterCount() { return captureClock.frame * captureClock.rate.den; }

static void playAtFrame() {
    // The looping stream restarts only if the show asks again; it never does.
    if (captureClock.playFrame < 0) captureClock.playFrame = captureClock.frame;
}

// The position is the time since play, frozen once the music has stopped.
static double positionSinceFrame() {
    if (captureClock.playFrame < 0) return -1.0;  // as a failed query
    int64_t frames = (captureClock.stopFrame >= 0 ? captureClock.stopFrame : captureClock.frame) -
                     captureClock.playFrame;
    return double(frames * captureClock.rate.den) / double(captureClock.rate.num);
}

static void stopAtFrame() {
    if (captureClock.playFrame >= 0 && captureClock.stopFrame < 0) captureClock.stopFrame = captureClock.frame;
}

void installCaptureClock(Rational rate) {
    captureClock = CaptureClock{};
    captureClock.rate = rate;
    counterSource = CounterSource{counterFrequency, counterCount};
    musicControl = MusicControl{playAtFrame, positionSinceFrame, stopAtFrame};
}

void removeCaptureClock() {
    counterSource = platformCounter;
    musicControl = streamMusicControl;
}
