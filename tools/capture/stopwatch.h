// Clocks for the capture's per-stage time split: wall time on the drawing
// thread, whose stages mostly wait for the GL driver's own threads, and the
// calling thread's CPU time in the writers, which share the cores with the
// drawing and would otherwise count the time they were not running.
#pragma once
#include <time.h>

#include <chrono>

using StopwatchStart = std::chrono::steady_clock::time_point;

inline StopwatchStart stopwatchNow() { return std::chrono::steady_clock::now(); }

inline double secondsSince(StopwatchStart start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

inline double threadCpuSeconds() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}
