// Entry point of both live programs on the Linux desktop; the fixed build
// is compiled with CINDERVEIL_FIXED_MODE.
#include "app/app.h"
#include "backends/sdl/sdl_platform.h"

#ifndef CINDERVEIL_FIXED_MODE
#define CINDERVEIL_FIXED_MODE 0
#endif

int main() {
    installSdlPlatform();
    return runProgram(CINDERVEIL_FIXED_MODE != 0);
}
