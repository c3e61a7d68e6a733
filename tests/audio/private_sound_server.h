// A private sound server for one test, through tests/audio/sound_server.sh:
// started in the constructor, its client environment (PULSE_SERVER,
// XDG_RUNTIME_DIR, ...) put in this process's, and ended in the
// destructor, which puts the environment back.
#pragma once
#include <optional>
#include <string>
#include <utility>
#include <vector>

class PrivateSoundServer {
public:
    // `kind` is "pulse" or "pipewire"; `sinkLatencyMs` > 0 makes the sink a
    // slow one (see the script). started() says whether it answered.
    PrivateSoundServer(std::string kind, std::string dir, int sinkLatencyMs = 0);
    ~PrivateSoundServer();
    PrivateSoundServer(const PrivateSoundServer&) = delete;
    PrivateSoundServer& operator=(const PrivateSoundServer&) = delete;

    bool started() const { return started_; }
    const std::string& failure() const { return failure_; } // the script's words
    // Ends the server now (as a crash of the server would), keeping the
    // environment.
    void stop();

private:
    std::string dir_;
    bool started_ = false;
    std::string failure_;
    std::vector<std::pair<std::string, std::optional<std::string>>> savedEnvironment_;
};

// The script's path in the source tree.
std::string soundServerScript();
