// The queue between the frame loop and the writers of captured frames. The
// loop takes a free buffer, fills it and hands it over, and goes on drawing;
// worker threads write the queued frames through the sink's write(). The
// kinds of sink are in png_sink.h and video_sink.h; whatever they write is
// left under its final name only once it is whole.
#pragma once
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "tools/capture/soundtrack.h"

// Where a sink's time went, summed over its frames and workers, in CPU seconds.
struct SinkTimes {
    double writing = 0.0;     // compressing and writing files, or copying into the pipe to the encoder
    double encoderCpu = 0.0;  // the encoder program's own CPU time, once it has ended
};

class FrameSink {
public:
    FrameSink(int width, int height, int workers, int depth);
    virtual ~FrameSink();
    FrameSink(const FrameSink&) = delete;
    FrameSink& operator=(const FrameSink&) = delete;

    // Checks that the output can be written and starts the workers.
    virtual bool begin(std::string& error);

    // A free frame buffer (readbackFrameBytes), waiting for one if all are
    // queued.
    uint8_t* acquire();

    // Queues a filled buffer: packed RGB, bottom row first, as read back.
    void submit(int64_t frame, uint8_t* rgb);

    // True once a worker has failed; `error` says why.
    bool failed(std::string& error);

    // Waits for every queued frame, then completes the output.
    virtual bool finish(const Soundtrack& soundtrack, std::string& error);

    // Drops the queue and removes every file the capture wrote; returns
    // what was removed or left, for the one-line report.
    virtual std::string abandon();

    int width() const { return width_; }
    int height() const { return height_; }

    SinkTimes times();

protected:
    // Runs in a worker thread; false (with `error`) stops the capture.
    virtual bool write(int64_t frame, const uint8_t* rgb, std::string& error) = 0;
    bool drain(std::string& error);
    void fail(const std::string& error);
    void addTimes(const SinkTimes& more);

    int width_, height_;

private:
    void work();

    int workerCount_;
    std::vector<std::vector<uint8_t>> buffers_;
    std::vector<uint8_t*> free_;
    std::deque<std::pair<int64_t, uint8_t*>> queue_;
    std::vector<std::thread> workers_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<uint8_t> scratch_;
    bool stopping_ = false;
    std::string error_;
    SinkTimes times_;
};

// Takes the frames and drops them; for measuring the readback alone.
std::unique_ptr<FrameSink> makeDiscardingSink(int width, int height);
