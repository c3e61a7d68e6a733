// Records what a sink plays from its monitor source, with `parec` (the
// server is the one of the environment), and tells when each frame reached
// the monitor. The recording runs from the constructor to stop() or the
// destructor; every wait is bounded.
#pragma once
#include <sys/types.h>

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

class MonitorRecorder {
public:
    // 16-bit stereo at `rate`, in pieces of about 5 ms.
    MonitorRecorder(const std::string& source, int rate);
    ~MonitorRecorder();
    MonitorRecorder(const MonitorRecorder&) = delete;
    MonitorRecorder& operator=(const MonitorRecorder&) = delete;

    // Waits until `frames` have come in, at most `timeoutSeconds`.
    bool waitForFrames(int64_t frames, double timeoutSeconds);
    // Waits until a sample louder than `threshold` comes in after frame
    // `from`, at most `timeoutSeconds`; its frame, or -1.
    int64_t waitForSound(int64_t from, int threshold, double timeoutSeconds);
    void stop();

    int64_t frames() const;
    // The first frame from `from` on whose left sample is louder than
    // `threshold`, or -1; the last such frame of all, or -1.
    int64_t firstLoudFrame(int64_t from, int threshold) const;
    int64_t lastLoudFrame(int threshold) const;
    // When (steady seconds) `frame` reached the monitor. The monitor's pieces
    // come in late by varying amounts, never early, so the earliest of
    // those within a quarter of a second of it, counted back at the rate,
    // fixes when the frame was sent (only those: a server that stalls
    // under load sends the later frames later for good).
    double timeOfFrame(int64_t frame) const;

private:
    void read();

    const int rate_;
    pid_t child_ = -1;
    int pipe_ = -1;
    std::atomic<bool> stopping_{false};
    std::thread reader_;
    mutable std::mutex mutex_;
    std::vector<int16_t> left_;
    struct Piece {
        int64_t endFrame;
        double arrival;
    };
    std::vector<Piece> pieces_;
};
