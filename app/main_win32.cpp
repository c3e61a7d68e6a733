// Entry point of both live programs on Windows (GUI programs, whose main
// MinGW-w64 calls from WinMain); the fixed build is compiled with
// CINDERVEIL_FIXED_MODE.
#include "app/app.h"
#include "backends/win32/win32_platform.h"

#ifndef CINDERVEIL_FIXED_MODE
#define CINDERVEIL_FIXED_MODE 0
#endif

int main() {
    installWin32Platform();
    return runProgram(CINDERVEIL_FIXED_MODE != 0);
}
