// Reads finished frames back from the default framebuffer without stalling
// the drawing: frame n is read into a pixel-buffer object and copied out only
// after frame n + 1 has been drawn, so the copy overlaps the next frame's
// work on drivers that read asynchronously.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

// The size of one read-back frame.
inline size_t readbackFrameBytes(int width, int height) { return size_t(width) * size_t(height) * 3; }

class FrameReadback {
public:
    // Needs a current context with pixel-buffer objects (GL 1.5 or
    // ARB_pixel_buffer_object); their entry points are looked up here.
    bool open(int width, int height, std::string& error);
    void close();

    // Starts reading the frame just drawn.
    void request(int64_t frame);

    int pending() const { return count_; }  // frames requested, not yet collected

    // Copies the oldest requested frame, bottom row first, as RGB bytes with
    // no padding between rows (width × height × 3) into `destination`;
    // returns its frame number, or -1 when the driver could not map the
    // buffer.
    int64_t collect(uint8_t* destination);

    size_t frameBytes() const { return readbackFrameBytes(width_, height_); }

private:
    static constexpr int slots = 2;
    unsigned buffers_[slots] = {};
    int64_t frames_[slots] = {};
    int head_ = 0;   // next slot to fill
    int count_ = 0;  // filled, not yet collected
    int width_ = 0, height_ = 0;
};
