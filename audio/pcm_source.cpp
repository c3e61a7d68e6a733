/*
 * Serves fully decoded stereo samples from memory as a PcmSource. A read cursor walks the buffer:
 * a looping source wraps it to zero, and any other source stops at the end.
 */
#include "audio/pcm_source.h"

#include <algorithm>
#include <cstring>

namespace {

class MemoryPcmSource : public PcmSource {
public:
    MemoryPcmSource(std::vector<int16_t> samples, bool loop)
        : samples_(std::move(samples)), frames_(static_cast<int64_t>(samples_.size() / 2)), loop_(loop) {}

    int64_t lengthFrames() const override { return frames_; }
    bool loops() const override { return loop_; }

    int read(int16_t* out, int frames) override {
        int done = 0;
        while (done < frames) {
            // The factory guarantees at least one frame, so a looping read always makes progress
            // after the wrap.
            if (next_ == frames_) {
                if (!loop_) break;
                next_ = 0;
            }
            int64_t count = std::min<int64_t>(frames - done, frames_ - next_);
            // Four bytes make one frame, two 16-bit samples.
            std::memcpy(out + done * 2, samples_.data() + next_ * 2, static_cast<size_t>(count) * 4);
            done += static_cast<int>(count);
            next_ += count;
        }
        return done;
    }

    // A restart at the length leaves the cursor at the end, so a source that does not loop reads
    // nothing.
    void restartAt(int64_t frame) override { next_ = std::clamp<int64_t>(frame, 0, frames_); }

private:
    std::vector<int16_t> samples_;
    int64_t frames_;
    bool loop_;
    int64_t next_ = 0;
};

} // namespace

std::unique_ptr<PcmSource> memoryPcmSource(std::vector<int16_t> samples, bool loop) {
    // Fewer than two samples hold no whole stereo frame.
    if (samples.size() < 2) return nullptr;
    return std::make_unique<MemoryPcmSource>(std::move(samples), loop);
}
