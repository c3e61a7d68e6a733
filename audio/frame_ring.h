// A bounded ring of 16-bit stereo frames between one writer (a decoder's
// thread) and one reader (the output's fill). Neither side ever waits on
// the other: the reader takes what is there, the writer asks how much room
// is left. The reader can ask for the stream to start over elsewhere; until
// the writer has done so, the reader gets nothing, and afterwards the frames
// written before the restart are dropped unheard.
#pragma once
#include <atomic>
#include <cstdint>
#include <memory>

class FrameRing {
public:
    explicit FrameRing(int64_t capacityFrames);

    int64_t capacity() const { return capacity_; }

    // Reader's side. Copies up to `frames` frames into `out`; returns how
    // many, 0 while a restart is pending.
    int read(int16_t* out, int frames);
    // Asks the writer to go on from `frame` of the stream.
    void requestRestart(int64_t frame);

    // Writer's side. A pending restart: returns true and its frame once, and
    // everything written before it is dropped.
    bool takeRestart(int64_t& frame);
    int64_t room() const;
    // Appends `frames` frames; at most room().
    void write(const int16_t* samples, int64_t frames);

private:
    void copyOut(int16_t* out, int64_t from, int64_t frames) const;

    const int64_t capacity_;
    std::unique_ptr<int16_t[]> samples_;
    std::atomic<int64_t> written_{0};    // frames ever written
    std::atomic<int64_t> read_{0};       // frames ever read or dropped
    std::atomic<int64_t> freshFrom_{0};  // frames before this are stale
    std::atomic<uint64_t> requested_{0}; // restarts asked for
    std::atomic<uint64_t> served_{0};    // restarts the writer has made
    std::atomic<int64_t> restartFrame_{0};
};
