#include "audio/stream_mixer.h"

#include <algorithm>
#include <atomic>
#include <cmath>

namespace {

std::atomic<StreamId> lastStreamId{0};

int16_t saturate(int32_t value) {
    return static_cast<int16_t>(std::clamp<int32_t>(value, INT16_MIN, INT16_MAX));
}

} // namespace

struct StreamMixer::Stream {
    StreamId id = 0;
    std::unique_ptr<PcmSource> source;
    int64_t frames = 0;
    bool loop = false;
    bool playing = false;
    int64_t startFrame = 0;  // where the current playback began, 0..frames
    int64_t sourceFrame = 0; // where the source's next frame lies, 0..frames
    int64_t delivered = 0;   // device frames the output has taken since then
    bool stamped = false;    // the output has taken a buffer since then
    OutputStamp stamp;
    // The latest buffers: each starts with the stream's frames and ends in
    // silence when the source ran short, so that the frames heard can be
    // told from the device frames heard. Older than these is all heard.
    // A buffer joins the one before it when that one holds only the
    // stream's frames, or when it holds none itself (stream frames still
    // come first in the run, then silence), so that a sound server's small
    // buffers in front of a slow sink (hundreds of ms) stay covered.
    struct Fill {
        int64_t deviceStart = 0;
        int64_t deviceFrames = 0;
        int64_t streamStart = 0;
        int64_t streamFrames = 0;
    };
    static constexpr int fillsKept = 8;
    std::array<Fill, fillsKept> fills;
    int64_t fillCount = 0;
    int64_t streamDelivered = 0; // stream frames among `delivered`
    int64_t lastHeard = 0;   // keeps the heard position monotonic
};

StreamMixer::StreamMixer(int rate, PlaybackClock clock, bool clockDriven)
    : rate_(rate), clock_(clock), clockDriven_(clockDriven) {}

StreamMixer::~StreamMixer() = default;

StreamMixer::Stream* StreamMixer::find(StreamId id) const {
    if (id == 0) return nullptr;
    for (const auto& slot : slots_)
        if (slot && slot->id == id) return slot.get();
    return nullptr;
}

StreamId StreamMixer::add(std::vector<int16_t> samples, bool loop) {
    return add(memoryPcmSource(std::move(samples), loop));
}

StreamId StreamMixer::add(std::unique_ptr<PcmSource> source) {
    if (!source) return 0;
    auto stream = std::make_unique<Stream>();
    stream->frames = source->lengthFrames();
    stream->loop = source->loops();
    stream->source = std::move(source);
    return add(std::move(stream));
}

StreamId StreamMixer::add(std::unique_ptr<Stream> stream) {
    std::lock_guard lock(mutex_);
    for (auto& slot : slots_) {
        if (slot) continue;
        stream->id = ++lastStreamId;
        slot = std::move(stream);
        return slot->id;
    }
    return 0;
}

bool StreamMixer::remove(StreamId id) {
    std::unique_ptr<Stream> released;
    {
        std::lock_guard lock(mutex_);
        for (auto& slot : slots_)
            if (slot && slot->id == id) released = std::move(slot);
    }
    // The source is freed outside the lock, so the output never waits for
    // a large deallocation or a decoder's thread to end.
    return released != nullptr;
}

int64_t StreamMixer::lengthFrames(StreamId id) const {
    std::lock_guard lock(mutex_);
    const Stream* stream = find(id);
    return stream ? stream->frames : -1;
}

int64_t StreamMixer::heardSincePlay(Stream& stream, double now) {
    if (!stream.playing || !stream.stamped) return stream.lastHeard;
    int64_t heard = std::max(streamFramesHeard(stream, estimateHeardFrames(stream.stamp, now, rate_)),
                             stream.lastHeard);
    stream.lastHeard = heard;
    return heard;
}

int64_t StreamMixer::heardPosition(Stream& stream, double now) {
    int64_t position = stream.startFrame + heardSincePlay(stream, now);
    if (stream.frames == 0) return 0;
    return stream.loop ? position % stream.frames : std::min(position, stream.frames);
}

int64_t StreamMixer::streamFramesHeard(const Stream& stream, int64_t deviceHeard) {
    // The clock-driven output has no buffers and never runs short.
    if (stream.fillCount == 0) return clockDriven_ ? deviceHeard : 0;
    int64_t oldest = std::max<int64_t>(0, stream.fillCount - Stream::fillsKept);
    for (int64_t index = stream.fillCount - 1; index >= oldest; --index) {
        const Stream::Fill& fill = stream.fills[index % Stream::fillsKept];
        if (deviceHeard >= fill.deviceStart || index == oldest)
            return fill.streamStart + std::clamp<int64_t>(deviceHeard - fill.deviceStart, 0, fill.streamFrames);
    }
    return 0;
}

bool StreamMixer::play(StreamId id) {
    std::lock_guard lock(mutex_);
    Stream* stream = find(id);
    if (!stream) return false;
    if (stream->playing) return true;
    if (stream->startFrame >= stream->frames) stream->startFrame = 0; // ended: again
    // Frames the output took but nobody heard are played again.
    if (stream->sourceFrame != stream->startFrame) {
        stream->source->restartAt(stream->startFrame);
        stream->sourceFrame = stream->startFrame;
    }
    stream->playing = true;
    stream->delivered = 0;
    stream->streamDelivered = 0;
    stream->fillCount = 0;
    stream->lastHeard = 0;
    stream->stamped = clockDriven_;
    if (clockDriven_) stream->stamp = freeRunningStamp(clock_());
    return true;
}

bool StreamMixer::stop(StreamId id) {
    std::lock_guard lock(mutex_);
    Stream* stream = find(id);
    if (!stream) return false;
    stream->startFrame = heardPosition(*stream, clock_());
    stream->playing = false;
    stream->stamped = false;
    stream->delivered = 0;
    stream->lastHeard = 0;
    return true;
}

int64_t StreamMixer::positionFrames(StreamId id) {
    std::lock_guard lock(mutex_);
    Stream* stream = find(id);
    return stream ? heardPosition(*stream, clock_()) : -1;
}

void StreamMixer::setVolume(float volume) {
    std::lock_guard lock(mutex_);
    volume_ = std::isnan(volume) ? 0.0f : std::clamp(volume, 0.0f, 1.0f);
}

std::string StreamMixer::takeFailure(StreamId id) {
    std::lock_guard lock(mutex_);
    Stream* stream = find(id);
    return stream ? stream->source->takeFailure() : std::string();
}

bool StreamMixer::anyPlaying() const {
    std::lock_guard lock(mutex_);
    for (const auto& slot : slots_)
        if (slot && slot->playing) return true;
    return false;
}

void StreamMixer::fill(int16_t* out, int frames, int64_t queuedFrames) {
    std::lock_guard lock(mutex_);
    double now = clock_();
    for (auto& slot : slots_) {
        if (!slot || !slot->playing) continue;
        Stream& stream = *slot;
        stream.stamp = OutputStamp{now, stream.delivered, queuedFrames, frames};
        stream.stamped = true;
        int taken = 0;
        while (taken < frames) {
            int16_t chunk[512 * 2];
            int wanted = std::min(frames - taken, 512);
            int got = stream.source->read(chunk, wanted);
            for (int i = 0; i < got * 2; ++i) {
                int16_t& mixed = out[taken * 2 + i];
                mixed = saturate(mixed + static_cast<int32_t>(std::lround(chunk[i] * volume_)));
            }
            taken += got;
            if (got < wanted) break; // behind, or the end: silence follows
        }
        Stream::Fill* last = stream.fillCount ? &stream.fills[(stream.fillCount - 1) % Stream::fillsKept] : nullptr;
        if (last && (last->streamFrames == last->deviceFrames || taken == 0)) {
            last->deviceFrames += frames;
            last->streamFrames += taken;
        } else {
            stream.fills[stream.fillCount++ % Stream::fillsKept] =
                Stream::Fill{stream.delivered, frames, stream.streamDelivered, taken};
        }
        stream.delivered += frames;
        stream.streamDelivered += taken;
        stream.sourceFrame += taken;
        if (stream.loop) stream.sourceFrame %= stream.frames;
    }
}
