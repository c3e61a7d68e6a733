// Where a stream's sound comes from: 16-bit stereo frames at the output's
// rate, handed out in order. A looping source starts over at its end by
// itself, so that its reader sees one seamless run of frames.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class PcmSource {
public:
    virtual ~PcmSource() = default;

    // Frames in one pass of the sound, known from the start; at least 1.
    virtual int64_t lengthFrames() const = 0;
    virtual bool loops() const = 0;

    // Copies up to `frames` of the frames that follow the last ones read.
    // Never waits: fewer come back when the decoder is behind (an underrun)
    // and none at the end of a source that does not loop.
    virtual int read(int16_t* out, int frames) = 0;

    // The next reads go on from `frame` (0 to the length). Never waits; a
    // decoding source gives nothing until it has got there.
    virtual void restartAt(int64_t frame) = 0;

    // Why the source stopped giving sound and plays silence instead, once;
    // "" when it has not. Never waits.
    virtual std::string takeFailure() { return {}; }
};

// Samples that are already decoded, held whole; null when there is not
// one frame.
std::unique_ptr<PcmSource> memoryPcmSource(std::vector<int16_t> samples, bool loop);
