// Starting and waiting for a helper program (ffmpeg) without a shell: the
// arguments go to the program as they are.
#pragma once
#include <sys/types.h>

#include <string>
#include <vector>

// Where an executable named `name` is on PATH; empty when it is not.
std::string findOnPath(const char* name);

// Starts a program; its standard input is the returned descriptor when
// `pipeInput` is set (else /dev/null and -1). The pid is 0 when it could not
// start.
pid_t startProgram(const std::vector<std::string>& args, bool pipeInput, int& inputFd);

// Starts a program with its standard input on /dev/null and its standard
// output on the returned descriptor; `quiet` sends its standard error to
// /dev/null too. The pid is 0 when it could not start.
pid_t startProgramReading(const std::vector<std::string>& args, bool quiet, int& outputFd);

// Waits for the program; true when it exited with 0. `cpuSeconds`, when
// given, receives the user and system time the program used.
bool waitForProgram(pid_t pid, double* cpuSeconds = nullptr);
