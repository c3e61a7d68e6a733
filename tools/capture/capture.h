// The off-screen capture: the live show's own frame function, driven by a
// clock that counts frames, read back and written as PNG files or a video.
#pragma once
#include <csignal>
#include <cstdint>
#include <string>
#include <vector>

#include "tools/capture/options.h"

class FrameSink;
class ProgressBar;
struct DecodedAudio;

// Sets the show up as window creation does, in an off-screen context of the
// given size, with time taken from the frame number at `rate`. The music is
// decoded from "music.mp3" only for its length (and the soundtrack); when it
// is missing `music` stays empty and a warning says so.
bool startCaptureShow(int width, int height, Rational rate, DecodedAudio& music, std::string& error);

// Takes the context down; the show cannot be started again in this process.
void stopCaptureShow();

// Where the show ends when no --to is given: four seconds after the final
// scene has stopped the music.
Rational defaultShowEnd();

// What happened while the frames ran.
struct FrameRun {
    int64_t rendered = 0;                // frames drawn, from frame 0
    int64_t firstWritten = -1, lastWritten = -1;
    bool escaped = false;                // an Escape key ended the run
    bool interrupted = false;            // a signal ended it
    // Seconds on the drawing thread, by stage, summed over the frames.
    double drawSeconds = 0.0;            // the frame function and the buffer swap
    double requestSeconds = 0.0;         // starting a frame's readback
    double collectSeconds = 0.0;         // waiting for its pixels and copying them out
    double handOverSeconds = 0.0;        // waiting for a free sink buffer: the writers are behind
};

// Draws frames 0 to plan.lastFrame(), presses the keys on their frames and,
// when `sink` is given, reads the planned frames back into it. `stop`, when
// set by a signal handler, ends the run early. False with `error` when the
// sink or the readback failed.
bool runFrames(const FramePlan& plan, const std::vector<KeyPress>& keys, FrameSink* sink, ProgressBar* progress,
               const volatile std::sig_atomic_t* stop, FrameRun& run, std::string& error);
