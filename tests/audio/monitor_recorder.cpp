/*
 * Records a PulseAudio source by running `parec` as a child whose raw s16le stereo output comes
 * through a pipe. A reader thread keeps only the left channel, one sample per frame. After each
 * read it notes how many frames have arrived and when. Tests wait for a frame count or for a
 * sample above a threshold, and map frames to steady-clock time from those notes. `stop` ends the
 * reader first and then the child; the destructor stops and closes the pipe.
 */
#include "tests/audio/monitor_recorder.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>

extern char** environ;

namespace {

double steadySeconds() {
    using namespace std::chrono;
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}

// Polls `done` every millisecond until it holds or the time is up.
template <typename Done>
bool waitUntil(Done done, double timeoutSeconds) {
    // `done` is checked before the deadline, so a condition that already holds succeeds even with
    // a zero timeout.
    double deadline = steadySeconds() + timeoutSeconds;
    while (!done()) {
        if (steadySeconds() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

} // namespace

MonitorRecorder::MonitorRecorder(const std::string& source, int rate) : rate_(rate) {
    int ends[2];
    // On failure the constructor returns before spawning the child or starting the reader.
    if (pipe2(ends, O_CLOEXEC) != 0) return;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // Both ends are close-on-exec, so the child keeps only the copy on its standard output.
    posix_spawn_file_actions_adddup2(&actions, ends[1], STDOUT_FILENO);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    std::string device = "--device=" + source;
    std::string sampleRate = "--rate=" + std::to_string(rate);
    const char* arguments[] = {"parec",          device.c_str(), "--raw", "--format=s16le",
                               sampleRate.c_str(), "--channels=2", "--latency-msec=5", nullptr};
    // On a spawn failure the reader still starts, but with the write end closed below it sees end
    // of file and ends.
    if (posix_spawnp(&child_, "parec", &actions, nullptr, const_cast<char**>(arguments), environ) != 0)
        child_ = -1;
    posix_spawn_file_actions_destroy(&actions);
    // Only the child holds the write end after this, so the pipe reaches end of file when `parec`
    // exits.
    close(ends[1]);
    pipe_ = ends[0];
    reader_ = std::thread(&MonitorRecorder::read, this);
}

MonitorRecorder::~MonitorRecorder() {
    stop();
    if (pipe_ >= 0) close(pipe_);
}

void MonitorRecorder::stop() {
    // The reader checks this at least every 50 ms poll, so the join waits about that long at most.
    stopping_ = true;
    if (reader_.joinable()) reader_.join();
    // Skipped when the spawn failed or a previous `stop` already reaped the child.
    if (child_ > 0) {
        kill(child_, SIGTERM);
        // parec ends at once on TERM; KILL after a second all the same.
        int status = 0;
        double deadline = steadySeconds() + 1.0;
        while (waitpid(child_, &status, WNOHANG) == 0) {
            if (steadySeconds() > deadline) {
                kill(child_, SIGKILL);
                waitpid(child_, &status, 0);
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        child_ = -1;
    }
}

void MonitorRecorder::read() {
    std::vector<char> pending; // a frame split between two reads
    char buffer[8192];
    while (!stopping_) {
        pollfd ready{pipe_, POLLIN, 0};
        // A timeout or an interrupted poll just loops back to check `stopping_`.
        if (poll(&ready, 1, 50) <= 0) continue;
        ssize_t got = ::read(pipe_, buffer, sizeof buffer);
        if (got <= 0) return; // parec has ended
        double arrival = steadySeconds();
        pending.insert(pending.end(), buffer, buffer + got);
        // Whole 4-byte frames only: 8190 bytes give 2047 frames, and 2 bytes wait for the next
        // read.
        size_t whole = pending.size() / 4 * 4;
        std::lock_guard lock(mutex_);
        for (size_t at = 0; at < whole; at += 4) {
            int16_t left;
            // The bytes are copied as they are, so the values read as s16le only on a
            // little-endian host.
            std::copy_n(pending.data() + at, 2, reinterpret_cast<char*>(&left));
            left_.push_back(left);
        }
        pending.erase(pending.begin(), pending.begin() + static_cast<std::ptrdiff_t>(whole));
        // Each piece pairs the total frame count after this read with its arrival time.
        pieces_.push_back(Piece{static_cast<int64_t>(left_.size()), arrival});
    }
}

bool MonitorRecorder::waitForFrames(int64_t count, double timeoutSeconds) {
    return waitUntil([&] { return frames() >= count; }, timeoutSeconds);
}

int64_t MonitorRecorder::waitForSound(int64_t from, int threshold, double timeoutSeconds) {
    int64_t found = -1;
    // `found` keeps the last result, so a timeout returns -1.
    waitUntil([&] { return (found = firstLoudFrame(from, threshold)) >= 0; }, timeoutSeconds);
    return found;
}

int64_t MonitorRecorder::frames() const {
    std::lock_guard lock(mutex_);
    return static_cast<int64_t>(left_.size());
}

int64_t MonitorRecorder::firstLoudFrame(int64_t from, int threshold) const {
    std::lock_guard lock(mutex_);
    // A negative `from` starts at frame 0.
    for (auto frame = static_cast<size_t>(std::max<int64_t>(from, 0)); frame < left_.size(); ++frame)
        if (std::abs(left_[frame]) > threshold) return static_cast<int64_t>(frame);
    return -1;
}

int64_t MonitorRecorder::lastLoudFrame(int threshold) const {
    std::lock_guard lock(mutex_);
    // Scans back from the newest frame; -1 when no sample passes the threshold.
    for (size_t frame = left_.size(); frame-- > 0;)
        if (std::abs(left_[frame]) > threshold) return static_cast<int64_t>(frame);
    return -1;
}

double MonitorRecorder::timeOfFrame(int64_t frame) const {
    std::lock_guard lock(mutex_);
    // Only pieces whose end lies within a quarter second of `frame` count. Each gives its arrival
    // minus the time from `frame` to its end, and the smallest is kept, since data never arrives
    // before it was captured. Example at 48000 Hz: a piece ending at 10000 that arrived at 2.5 s
    // puts frame 9520 at 2.49 s. Infinity when no piece is near.
    const int64_t window = rate_ / 4;
    double earliest = INFINITY;
    for (const Piece& piece : pieces_)
        if (std::abs(piece.endFrame - frame) <= window)
            earliest = std::min(earliest, piece.arrival - static_cast<double>(piece.endFrame - frame) / rate_);
    return earliest;
}
