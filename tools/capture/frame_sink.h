// Where captured frames go: PNG files or a video through ffmpeg. The frame
// loop hands each frame over and goes on drawing; the writing happens in
// worker threads (and, for video, in the ffmpeg process). Nothing is left
// under the final name until it is whole: files are written under a
// temporary name and renamed when complete, and removed on failure.
#pragma once
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "tools/capture/options.h"
#include "tools/capture/rational.h"

struct DecodedAudio;

// What the show did with the music during the capture.
struct Soundtrack {
    const DecodedAudio* music = nullptr;  // null: silent
    Rational rate{60, 1};
    int64_t firstFrame = 0, endFrame = 0;  // the frames written, [first, end)
    int64_t playFrame = -1, stopFrame = -1;
};

constexpr int soundtrackRate = 44100;

class FrameSink {
public:
    FrameSink(int width, int height, int workers, int depth);
    virtual ~FrameSink();
    FrameSink(const FrameSink&) = delete;
    FrameSink& operator=(const FrameSink&) = delete;

    // Checks that the output can be written and starts the workers.
    virtual bool begin(std::string& error);

    // A free frame buffer (width × height × 4 bytes), waiting for one if all
    // are queued.
    uint8_t* acquire();

    // Queues a filled buffer: RGBA, bottom row first, as read back.
    void submit(int64_t frame, uint8_t* rgba);

    // True once a worker has failed; `error` says why.
    bool failed(std::string& error);

    // Waits for every queued frame, then completes the output.
    virtual bool finish(const Soundtrack& soundtrack, std::string& error);

    // Drops the queue and removes everything not yet complete.
    virtual void abandon();

    int width() const { return width_; }
    int height() const { return height_; }

protected:
    // Runs in a worker thread; false (with `error`) stops the capture.
    virtual bool write(int64_t frame, const uint8_t* rgba, std::string& error) = 0;
    bool drain(std::string& error);
    void fail(const std::string& error);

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
};

// RGBA rows bottom first (as GL reads them) to RGB rows top first.
void rgbaBottomUpToRgb(const uint8_t* rgba, int width, int height, uint8_t* rgb);

// The file name of one frame of a PNG output.
std::string pngFrameName(const std::string& output, int64_t frame, bool sequence);

// PNG files, written by two workers with stb_image_write.
std::unique_ptr<FrameSink> makePngSink(const std::string& output, int width, int height, bool sequence);

// An H.264 video (libx264, yuv420p) made by piping raw RGB frames to
// ffmpeg, then muxing the soundtrack in. Fails in begin() without ffmpeg.
std::unique_ptr<FrameSink> makeVideoSink(const std::string& output, int width, int height, Rational rate);

// Takes the frames and drops them; for measuring the readback alone.
std::unique_ptr<FrameSink> makeDiscardingSink(int width, int height);

// Where an executable named `name` is on PATH; empty when it is not.
std::string findOnPath(const char* name);

// Writes the soundtrack of the frames written as 16-bit stereo WAV: silence
// until the play frame, the looping music until the stop frame, silence
// after. False with `error` when the file cannot be written.
bool writeSoundtrackWav(const Soundtrack& soundtrack, const std::string& path, std::string& error);
