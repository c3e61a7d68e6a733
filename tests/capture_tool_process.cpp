// The capture tool run as a program on the Linux desktop: through the shell,
// or forked and sent a signal once the test sees it ready.
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "capture_test_support.h"

// Single-quotes a word for the shell; each embedded quote closes the string, adds an escaped quote
// and reopens it, so it's becomes 'it'\''s'.
static std::string quoted(const std::string& s) {
    std::string q = "'";
    for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return q + "'";
}

CommandResult runCaptureTool(const std::vector<std::string>& args, const std::string& workingDirectory,
                             const std::string& environment) {
    // The counter keeps the error files of successive calls in one process apart; the pid keeps
    // processes apart.
    static int counter = 0;
    std::string errors = std::string(BINARY_DIR) + "/capture-test-stderr-" + std::to_string(::getpid()) + "-" +
                         std::to_string(counter++) + ".txt";
    // environment goes in unquoted so its VAR=value words prefix the tool's command; standard
    // output is thrown away.
    std::string command = "cd " + quoted(workingDirectory) + " && " + environment + " " + quoted(CAPTURE_TOOL) +
                          " --quiet";
    for (const auto& a : args) command += " " + quoted(a);
    command += " >/dev/null 2>" + quoted(errors);
    int status = std::system(command.c_str());
    CommandResult r;
    // A tool ended by a signal gives -1 instead of an exit code.
    r.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    std::ifstream in(errors);
    std::stringstream text;
    text << in.rdbuf();
    r.errorOutput = text.str();
    std::remove(errors.c_str());
    return r;
}

CommandResult runCaptureToolAndSignal(const std::vector<std::string>& args, const std::string& workingDirectory,
                                      const std::function<bool()>& ready, int signal) {
    // One fixed file name per process, unlike runCaptureTool's counter.
    std::string errors = std::string(BINARY_DIR) + "/capture-test-stderr-" + std::to_string(::getpid()) + "-signal.txt";
    std::vector<std::string> all = {CAPTURE_TOOL, "--quiet"};
    all.insert(all.end(), args.begin(), args.end());
    pid_t pid = ::fork();
    // Exit code 127 marks a child that could not set up or start the tool, the code a shell gives
    // for a command it cannot run.
    if (pid == 0) {
        int err = ::open(errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        int null = ::open("/dev/null", O_RDWR);
        if (err < 0 || null < 0 || ::chdir(workingDirectory.c_str()) != 0) ::_exit(127);
        ::dup2(null, 0);
        ::dup2(null, 1);
        ::dup2(err, 2);
        std::vector<char*> argv;
        for (auto& a : all) argv.push_back(a.data());
        argv.push_back(nullptr);
        ::execv(argv[0], argv.data());
        ::_exit(127);
    }
    CommandResult r;
    if (pid < 0) return r;
    bool signalled = false;
    int status = 0;
    // 3000 rounds of 20 ms bound the wait at 60 s; ready() is polled only until the one signal is
    // sent.
    for (int waited = 0; waited < 3000; ++waited) {
        // The exit is checked before ready(), so a tool that has already ended is not signalled.
        if (::waitpid(pid, &status, WNOHANG) == pid) break;
        if (!signalled && ready()) {
            ::kill(pid, signal);
            signalled = true;
        }
        ::usleep(20000);
        // On the last round the tool is killed and reaped, leaving no zombie, and status -1 stands
        // for that case.
        if (waited == 2999) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, &status, 0);
            status = -1;
        }
    }
    // Testing status != -1 first keeps the kill path at -1 whatever the reaped status held.
    r.exitCode = status != -1 && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    std::ifstream in(errors);
    std::stringstream text;
    text << in.rdbuf();
    r.errorOutput = text.str();
    std::remove(errors.c_str());
    return r;
}
