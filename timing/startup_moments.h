// The moments of the start-up, from the process's start to the first frame
// shown, read from a steady clock by the start-up code itself as it passes
// them. Always recorded (a clock read each, eleven in all); only the
// start-up benchmark prints them.
#pragma once
#include <chrono>

struct StartupMoments {
    using Clock = std::chrono::steady_clock;
    using Moment = Clock::time_point;

    Moment processStart{};   // static initialisation, before the entry point
    Moment musicOpening{};   // window creation, before the music is opened
    Moment musicOpened{};
    Moment pipelineStart{};  // startPipeline entered; the fixed state comes first
    Moment picturesLoaded{};
    Moment targetsCreated{};  // after the entry points are bound and the targets made
    Moment programsCreated{};
    Moment warmedUp{};
    Moment firstFrameDrawn{};  // renderFrame of the first frame returned
    Moment firstFrameShown{};  // its buffer swap returned

    static Moment now() { return Clock::now(); }
};

extern StartupMoments startupMoments;

// Milliseconds from `from` to `to`.
double millisecondsBetween(StartupMoments::Moment from, StartupMoments::Moment to);
