// Entry point of both live programs; the fixed build is compiled with
// CINDERVEIL_FIXED_MODE.
#include "shell/app.h"

#ifndef CINDERVEIL_FIXED_MODE
#define CINDERVEIL_FIXED_MODE 0
#endif

int main() { return runProgram(CINDERVEIL_FIXED_MODE != 0); }
