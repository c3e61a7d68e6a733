#include "timing/capture_clock.h"

#include "audio/music.h"
#include "platform/services.h"

CaptureClock captureClock;

// What the clock replaced, put back by removeCaptureClock().
static CounterSource replacedCounter = steadyClockCounter;
static MusicControl replacedMusic = noMusicControl;

static int64_t counterFrequency() { return captureClock.rate.num; }
static int64_t counterCount() { return captureClock.frame * captureClock.rate.den; }

static void playAtFrame() {
    // The looping stream restarts only if the show asks again; it never does.
    if (captureClock.playFrame < 0) captureClock.playFrame = captureClock.frame;
}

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
    replacedCounter = counterSource;
    replacedMusic = musicControl;
    counterSource = CounterSource{counterFrequency, counterCount};
    // The stream is still opened as before, for its length.
    musicControl = MusicControl{replacedMusic.open, playAtFrame, positionSinceFrame, stopAtFrame};
}

void removeCaptureClock() {
    counterSource = replacedCounter;
    musicControl = replacedMusic;
}
