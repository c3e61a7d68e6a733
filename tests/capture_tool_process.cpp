// The capture tool run as a program, through the shell, on the Linux desktop.
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "capture_test_support.h"

static std::string quoted(const std::string& s) {
    std::string q = "'";
    for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return q + "'";
}

CommandResult runCaptureTool(const std::vector<std::string>& args, const std::string& workingDirectory,
                             const std::string& environment) {
    static int counter = 0;
    std::string errors = std::string(BINARY_DIR) + "/capture-test-stderr-" + std::to_string(::getpid()) + "-" +
                         std::to_string(counter++) + ".txt";
    std::string command = "cd " + quoted(workingDirectory) + " && " + environment + " " + quoted(CAPTURE_TOOL) +
                          " --quiet";
    for (const auto& a : args) command += " " + quoted(a);
    command += " >/dev/null 2>" + quoted(errors);
    int status = std::system(command.c_str());
    CommandResult r;
    r.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    std::ifstream in(errors);
    std::stringstream text;
    text << in.rdbuf();
    r.errorOutput = text.str();
    std::remove(errors.c_str());
    return r;
}
