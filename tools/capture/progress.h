// A one-line progress bar on standard error: frames done of the total,
// frames per second and the time left. On a terminal the line is redrawn in
// place a few times a second; otherwise a line is printed every tenth.
#pragma once
#include <chrono>
#include <cstdint>
#include <string>

class ProgressBar {
public:
    ProgressBar(int64_t total, bool enabled);
    void update(int64_t done);
    void finish(int64_t done);

    // The text of the line, for a given state (no clock read).
    static std::string format(int64_t done, int64_t total, double seconds);

private:
    using Clock = std::chrono::steady_clock;
    int64_t total_;
    bool enabled_, terminal_;
    Clock::time_point start_, lastDrawn_;
    int lastTenth_ = -1;
};
