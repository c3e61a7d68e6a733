/*
 * Runs helper programs with posix_spawn and no shell, so arguments are passed exactly as given.
 * startProgram can feed the child's standard input from a pipe, and startProgramReading can read
 * the child's standard output from one. waitForProgram reaps the child and reports its CPU time.
 * Pipes are made close-on-exec, so each child keeps only the end duplicated onto its descriptor.
 * The parent closes the child's end right after spawning, so end of file reaches the other side.
 */
#include "tools/capture/child_process.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

extern char** environ;

std::string findOnPath(const char* name) {
    const char* path = std::getenv("PATH");
    if (!path) return "";
    std::string dirs = path;
    size_t start = 0;
    // The <= keeps a trailing empty entry: "/usr/bin:" is searched as "/usr/bin" and then ".".
    while (start <= dirs.size()) {
        size_t end = dirs.find(':', start);
        if (end == std::string::npos) end = dirs.size();
        std::string dir = dirs.substr(start, end - start);
        std::string candidate = (dir.empty() ? "." : dir) + "/" + name;
        struct stat st;
        // Only a regular file that can be executed counts; a directory of the same name is
        // skipped.
        if (::stat(candidate.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::access(candidate.c_str(), X_OK) == 0)
            return candidate;
        start = end + 1;
    }
    return "";
}

pid_t startProgram(const std::vector<std::string>& args, bool pipeInput, int& inputFd) {
    std::vector<char*> argv;
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    int fds[2] = {-1, -1};
    inputFd = -1;
    if (pipeInput) {
        if (::pipe2(fds, O_CLOEXEC) != 0) return 0;
        // The duplicated descriptor 0 does not keep close-on-exec, so the child's input survives
        // the exec.
        posix_spawn_file_actions_adddup2(&actions, fds[0], 0);
    } else {
        posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    }
    // A process group of its own: Ctrl-C at a terminal reaches only the
    // tool, which stops the capture and removes what it wrote, rather than
    // ffmpeg too, which would fail it halfway.
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
    // Group 0 means a new group whose id is the child's pid.
    posix_spawnattr_setpgroup(&attributes, 0);
    pid_t pid = 0;
    // argv[0] is used as a path with no PATH search, so it should be a full path such as
    // findOnPath returns.
    if (posix_spawn(&pid, argv[0], &actions, &attributes, argv.data(), environ) != 0) pid = 0;
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
    if (pipeInput) {
        ::close(fds[0]);
        if (pid == 0) {
            ::close(fds[1]);
        } else {
            // The caller owns the write end; closing it gives the child end of file.
            inputFd = fds[1];
        }
    }
    return pid;
}

pid_t startProgramReading(const std::vector<std::string>& args, bool quiet, int& outputFd) {
    std::vector<char*> argv;
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    outputFd = -1;
    int fds[2] = {-1, -1};
    if (::pipe2(fds, O_CLOEXEC) != 0) return 0;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
    if (quiet) posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    // No new process group here, unlike startProgram.
    if (posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ) != 0) pid = 0;
    posix_spawn_file_actions_destroy(&actions);
    ::close(fds[1]);
    if (pid == 0) {
        ::close(fds[0]);
    } else {
        outputFd = fds[0];
    }
    return pid;
}

static double seconds(const timeval& t) { return double(t.tv_sec) + double(t.tv_usec) / 1e6; }

bool waitForProgram(pid_t pid, double* cpuSeconds) {
    int status = 0;
    struct rusage usage {};
    // A signal such as the tool's SIGINT handler can interrupt the wait, so it is retried.
    while (::wait4(pid, &status, 0, &usage) < 0) {
        if (errno != EINTR) return false;
    }
    if (cpuSeconds) *cpuSeconds = seconds(usage.ru_utime) + seconds(usage.ru_stime);
    // An exit with a non-zero code or an end by a signal gives false.
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}
