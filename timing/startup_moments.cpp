#include "timing/startup_moments.h"

// Dynamic initialisation of this file's globals runs before main(), so this
// is as close to the process's start as the program itself can read a clock.
StartupMoments startupMoments{.processStart = StartupMoments::now()};

double millisecondsBetween(StartupMoments::Moment from, StartupMoments::Moment to) {
    return std::chrono::duration<double, std::milli>(to - from).count();
}
