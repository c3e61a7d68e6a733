/*
 * Keeps frames in one array of capacity times two samples, placed by ever-growing frame counters
 * taken modulo the capacity. Each side stores only its own counters: the writer written_,
 * freshFrom_ and served_, the reader read_, requested_ and restartFrame_. Release stores paired
 * with acquire loads make the samples and the skip point visible before the counter that announces
 * them.
 */
#include "audio/frame_ring.h"

#include <algorithm>
#include <cstring>

FrameRing::FrameRing(int64_t capacityFrames)
    : capacity_(std::max<int64_t>(1, capacityFrames)), samples_(new int16_t[capacity_ * 2]) {}

void FrameRing::copyOut(int16_t* out, int64_t from, int64_t frames) const {
    // The copy splits at the array's end: with capacity 8, from 14 and 4 frames, start is 6 and
    // first is 2, so frames 6 and 7 are copied, then 0 and 1; 4 bytes per stereo frame.
    int64_t start = from % capacity_;
    int64_t first = std::min(frames, capacity_ - start);
    std::memcpy(out, samples_.get() + start * 2, static_cast<size_t>(first) * 4);
    std::memcpy(out + first * 2, samples_.get(), static_cast<size_t>(frames - first) * 4);
}

int FrameRing::read(int16_t* out, int frames) {
    if (frames <= 0) return 0;
    if (served_.load(std::memory_order_acquire) != requested_.load(std::memory_order_relaxed)) return 0;
    int64_t from = std::max(read_.load(std::memory_order_relaxed), freshFrom_.load(std::memory_order_relaxed));
    int64_t available = written_.load(std::memory_order_acquire) - from;
    int64_t count = std::min<int64_t>(frames, available);
    if (count > 0) copyOut(out, from, count);
    // Storing `from` even when nothing is copied counts the skipped stale frames as read, which
    // gives their room back to the writer.
    read_.store(from + std::max<int64_t>(count, 0), std::memory_order_release);
    return static_cast<int>(std::max<int64_t>(count, 0));
}

void FrameRing::requestRestart(int64_t frame) {
    restartFrame_.store(frame, std::memory_order_relaxed);
    requested_.fetch_add(1, std::memory_order_release);
}

bool FrameRing::takeRestart(int64_t& frame) {
    uint64_t requested = requested_.load(std::memory_order_acquire);
    if (requested == served_.load(std::memory_order_relaxed)) return false;
    frame = restartFrame_.load(std::memory_order_relaxed);
    // The reader skips to here on its next read; the stale frames still
    // count against the room until then.
    freshFrom_.store(written_.load(std::memory_order_relaxed), std::memory_order_relaxed);
    // The release store publishes freshFrom_ before the reader can see the restart as served.
    served_.store(requested, std::memory_order_release);
    return true;
}

int64_t FrameRing::room() const {
    return capacity_ - (written_.load(std::memory_order_relaxed) - read_.load(std::memory_order_acquire));
}

void FrameRing::write(const int16_t* samples, int64_t frames) {
    int64_t at = written_.load(std::memory_order_relaxed);
    int64_t start = at % capacity_;
    int64_t first = std::min(frames, capacity_ - start);
    std::memcpy(samples_.get() + start * 2, samples, static_cast<size_t>(first) * 4);
    std::memcpy(samples_.get(), samples + first * 2, static_cast<size_t>(frames - first) * 4);
    written_.store(at + frames, std::memory_order_release);
}
