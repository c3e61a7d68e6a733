/*
 * Starts a private sound server by running the script with "start", then sets each "export
 * NAME=value" line it prints in this process's environment, first saving the earlier value or its
 * absence. A failed start keeps the script's combined output as the failure and changes no
 * environment. stop() runs the script's "stop" for the same directory and may come before the
 * destructor, which calls it again and then restores every saved variable.
 */
#include "tests/audio/private_sound_server.h"

#include <cstdio>
#include <cstdlib>
#include <sstream>

namespace {

// Returns what the command writes to standard output; status gets pclose's wait status, so any
// nonzero exit or a signal makes it nonzero, and it is -1 when no pipe could be opened.
std::string run(const std::string& command, int& status) {
    std::string output;
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) {
        status = -1;
        return output;
    }
    char buffer[512];
    size_t got;
    while ((got = fread(buffer, 1, sizeof buffer, pipe)) > 0) output.append(buffer, got);
    status = pclose(pipe);
    return output;
}

// The script prints values with printf %q; the paths the tests use hold
// no characters that it would quote, but a backslash is dropped anyway.
std::string unquoted(const std::string& value) {
    std::string plain;
    for (size_t i = 0; i < value.size(); ++i) {
        if (value[i] == '\\' && i + 1 < value.size()) ++i;
        plain += value[i];
    }
    return plain;
}

} // namespace

std::string soundServerScript() { return std::string(SOURCE_DIR) + "/tests/audio/sound_server.sh"; }

PrivateSoundServer::PrivateSoundServer(std::string kind, std::string dir, int sinkLatencyMs)
    : dir_(std::move(dir)) {
    std::string command = soundServerScript() + " start " + kind + " '" + dir_ + "'";
    if (sinkLatencyMs > 0) command += " " + std::to_string(sinkLatencyMs);
    int status = 0;
    // 2>&1 folds the script's errors into the output, so a failed start can report them.
    std::string output = run(command + " 2>&1", status);
    if (status != 0) {
        failure_ = output;
        return;
    }
    std::istringstream lines(output);
    std::string line;
    const std::string prefix = "export ";
    while (std::getline(lines, line)) {
        size_t equals = line.find('=');
        // Example: "export PULSE_SERVER=/run/x" gives the name PULSE_SERVER and the value /run/x;
        // any other line is skipped.
        if (line.rfind(prefix, 0) != 0 || equals == std::string::npos) continue;
        std::string name = line.substr(prefix.size(), equals - prefix.size());
        const char* previous = std::getenv(name.c_str());
        // nullopt records an unset variable, so the destructor unsets it instead of leaving it
        // blank.
        savedEnvironment_.emplace_back(name, previous ? std::optional<std::string>(previous) : std::nullopt);
        setenv(name.c_str(), unquoted(line.substr(equals + 1)).c_str(), 1);
    }
    started_ = true;
}

void PrivateSoundServer::stop() {
    int status = 0;
    // The script's output and status are not looked at; this also runs when the start failed.
    run(soundServerScript() + " stop '" + dir_ + "' 2>&1", status);
}

PrivateSoundServer::~PrivateSoundServer() {
    stop();
    for (const auto& [name, value] : savedEnvironment_) {
        if (value) setenv(name.c_str(), value->c_str(), 1);
        else unsetenv(name.c_str());
    }
}
