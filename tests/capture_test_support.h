// Running the capture tool from a test, and reading and comparing pictures.
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

struct CommandResult {
    int exitCode = -1;
    std::string errorOutput;  // standard error
};

// Runs `cinderveil-capture` with the arguments (each shell-quoted here) in
// `workingDirectory`; `environment` is prefixed to the command (VAR=value ...).
// On the Linux desktop the tool runs as a program (capture_tool_process.cpp);
// the Windows build has no such program, and draws PNG stills in the test's
// own process instead (windows/capture_tool_in_process.cpp), in the working
// directory it was started in and with its environment.
CommandResult runCaptureTool(const std::vector<std::string>& args,
                             const std::string& workingDirectory = BINARY_DIR,
                             const std::string& environment = "");

// Runs the tool as runCaptureTool does, but sends it `signal` as soon as
// `ready()` holds (checked every 20 ms, for at most 60 s; without it the
// tool is killed and the exit code is -1).
CommandResult runCaptureToolAndSignal(const std::vector<std::string>& args, const std::string& workingDirectory,
                                      const std::function<bool()>& ready, int signal);

struct Picture {
    int width = 0, height = 0;
    std::vector<uint8_t> rgb;  // rows top first
    bool empty() const { return rgb.empty(); }
};

Picture readPng(const std::string& path);
bool writePng(const std::string& path, const Picture& picture);
bool fileExists(const std::string& path);

// A fresh empty directory under the build directory.
std::string scratchDirectory(const std::string& name);

// Removes whatever is at `path` and leaves an empty directory there.
void emptyDirectory(const std::string& path);
