/*
 * A fixed pool of buffers moves from free to acquire, then submit, the queue, a worker's write,
 * and back to free. One mutex guards all shared state, and every change wakes every waiter on the
 * condition variable. The first error is kept. After it, queued frames are dropped, acquire hands
 * out a scratch buffer, and submit discards what it gets. drain lets the workers empty the queue
 * and joins them; abandon first clears the queue and marks an error.
 */
#include "tools/capture/frame_sink.h"

#include "tools/capture/readback.h"

FrameSink::FrameSink(int width, int height, int workers, int depth)
    : width_(width), height_(height), workerCount_(workers), buffers_(size_t(depth)) {
    for (auto& b : buffers_) {
        // Each buffer holds one read-back frame; the depth is how far the loop may run ahead of
        // the writers.
        b.resize(readbackFrameBytes(width, height));
        free_.push_back(b.data());
    }
}

FrameSink::~FrameSink() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stopping_ = true;
        // Queued frames are dropped so the workers can leave at once.
        queue_.clear();
    }
    changed_.notify_all();
    for (auto& t : workers_) t.join();
}

bool FrameSink::begin(std::string&) {
    // Workers start only here, so the free buffers are all available before the first write.
    for (int i = 0; i < workerCount_; ++i) workers_.emplace_back([this] { work(); });
    return true;
}

uint8_t* FrameSink::acquire() {
    std::unique_lock<std::mutex> lock(mutex_);
    // Blocks while every buffer is queued or being written and no error is set; runFrames counts
    // this wait as hand-over time.
    changed_.wait(lock, [this] { return !free_.empty() || !error_.empty(); });
    if (free_.empty()) {  // failed: the frame will be dropped anyway
        // The scratch buffer is never put on the free list; submit recognises it by its address.
        scratch_.resize(buffers_[0].size());
        return scratch_.data();
    }
    uint8_t* b = free_.back();
    free_.pop_back();
    return b;
}

void FrameSink::submit(int64_t frame, uint8_t* rgb) {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (!error_.empty()) {
            if (rgb != scratch_.data()) free_.push_back(rgb);
            return;
        }
        queue_.emplace_back(frame, rgb);
    }
    changed_.notify_all();
}

void FrameSink::work() {
    for (;;) {
        std::pair<int64_t, uint8_t*> job;
        bool failedBefore = false;
        {
            std::unique_lock<std::mutex> lock(mutex_);
            changed_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
            // Stopping with frames still queued keeps writing, which is how drain waits for every
            // frame.
            if (queue_.empty()) return;
            job = queue_.front();
            queue_.pop_front();
            failedBefore = !error_.empty();
        }
        std::string error;
        // Jobs taken after a failure are not written but still return their buffer.
        bool ok = !failedBefore && write(job.first, job.second, error);
        {
            std::lock_guard<std::mutex> lock(mutex_);
            // Returning the buffer before notifying wakes an acquire that is waiting.
            free_.push_back(job.second);
            if (!ok && error_.empty()) {
                error_ = error.empty() ? "writing stopped" : error;
                queue_.clear();
            }
        }
        changed_.notify_all();
    }
}

void FrameSink::fail(const std::string& error) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (error_.empty()) error_ = error;
}

bool FrameSink::failed(std::string& error) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (error_.empty()) return false;
    error = error_;
    return true;
}

void FrameSink::addTimes(const SinkTimes& more) {
    std::lock_guard<std::mutex> lock(mutex_);
    times_.writing += more.writing;
    times_.encoderCpu += more.encoderCpu;
}

SinkTimes FrameSink::times() {
    std::lock_guard<std::mutex> lock(mutex_);
    return times_;
}

bool FrameSink::drain(std::string& error) {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stopping_ = true;
    }
    changed_.notify_all();
    for (auto& t : workers_) t.join();
    workers_.clear();
    return !failed(error);
}

bool FrameSink::finish(const Soundtrack&, std::string& error) { return drain(error); }

std::string FrameSink::abandon() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        queue_.clear();
        // Marking an error makes any later submit discard its frame.
        if (error_.empty()) error_ = "abandoned";
    }
    std::string ignored;
    drain(ignored);
    // Subclasses override this to report the files they removed.
    return "nothing was written";
}

namespace {
class DiscardingSink : public FrameSink {
public:
    // One worker and three buffers.
    DiscardingSink(int width, int height) : FrameSink(width, height, 1, 3) {}

protected:
    bool write(int64_t, const uint8_t*, std::string&) override { return true; }
};
}  // namespace

std::unique_ptr<FrameSink> makeDiscardingSink(int width, int height) {
    return std::make_unique<DiscardingSink>(width, height);
}
