/*
 * Holds decoded stereo streams in a fixed set of slots under one mutex, shared by the control
 * calls and the output's `fill`. `fill` adds every playing stream into the output buffer, scaled
 * by the volume and saturated. For each stream it records a stamp of when and how much it
 * delivered. Positions come from those stamps through `estimateHeardFrames`, not from the
 * delivered count, so they follow what is heard. `stop` keeps the heard position as the next
 * start, and `play` resumes from it.
 */
#include "shell/stream_mixer.h"

#include <algorithm>
#include <atomic>
#include <cmath>

namespace {

// Process-wide and pre-incremented from 0, so every id handed out is at least 1 and 0 can mean no
// stream.
std::atomic<StreamId> lastStreamId{0};

int16_t saturate(int32_t value) {
    return static_cast<int16_t>(std::clamp<int32_t>(value, INT16_MIN, INT16_MAX));
}

} // namespace

struct StreamMixer::Stream {
    StreamId id = 0;
    std::vector<int16_t> samples;
    int64_t frames = 0;
    bool loop = false;
    bool playing = false;
    int64_t startFrame = 0;  // where the current playback began, 0..frames
    int64_t delivered = 0;   // frames the output has taken since then
    bool stamped = false;    // the output has taken a buffer since then
    OutputStamp stamp;
    int64_t lastHeard = 0;   // keeps the heard position monotonic
};

StreamMixer::StreamMixer(int rate, PlaybackClock clock, bool clockDriven)
    : rate_(rate), clock_(clock), clockDriven_(clockDriven) {}

StreamMixer::~StreamMixer() = default;

// Every caller here already holds `mutex_`; id 0 never matches.
StreamMixer::Stream* StreamMixer::find(StreamId id) const {
    if (id == 0) return nullptr;
    for (const auto& slot : slots_)
        if (slot && slot->id == id) return slot.get();
    return nullptr;
}

StreamId StreamMixer::add(std::vector<int16_t> samples, bool loop) {
    // Fewer than two samples is not one whole frame; an odd last sample is left out of the count
    // (5 samples give 2 frames).
    if (samples.size() < 2) return 0;
    auto stream = std::make_unique<Stream>();
    stream->frames = static_cast<int64_t>(samples.size() / 2);
    stream->samples = std::move(samples);
    stream->loop = loop;
    // The stream is built before locking, so the output waits only for the slot search.
    std::lock_guard lock(mutex_);
    for (auto& slot : slots_) {
        if (slot) continue;
        stream->id = ++lastStreamId;
        slot = std::move(stream);
        return slot->id;
    }
    // Every slot is taken: 0, and the new stream is freed.
    return 0;
}

bool StreamMixer::remove(StreamId id) {
    std::unique_ptr<Stream> released;
    {
        std::lock_guard lock(mutex_);
        for (auto& slot : slots_)
            if (slot && slot->id == id) released = std::move(slot);
    }
    // The samples are freed outside the lock, so the output never waits
    // for a large deallocation.
    return released != nullptr;
}

// -1 for an unknown id.
int64_t StreamMixer::lengthFrames(StreamId id) const {
    std::lock_guard lock(mutex_);
    const Stream* stream = find(id);
    return stream ? stream->frames : -1;
}

int64_t StreamMixer::heardSincePlay(Stream& stream, double now) {
    // While stopped or before any stamp, the last reported count stands. The max keeps a fresh
    // stamp that predicts less from moving the position backwards.
    if (!stream.playing || !stream.stamped) return stream.lastHeard;
    int64_t heard = std::max(estimateHeardFrames(stream.stamp, now, rate_), stream.lastHeard);
    stream.lastHeard = heard;
    return heard;
}

int64_t StreamMixer::heardPosition(Stream& stream, double now) {
    // Example: 1000 frames, started at 900, 250 heard gives 1150. Looping, that is 150; otherwise
    // it stops at 1000. The zero check guards the modulo.
    int64_t position = stream.startFrame + heardSincePlay(stream, now);
    if (stream.frames == 0) return 0;
    return stream.loop ? position % stream.frames : std::min(position, stream.frames);
}

bool StreamMixer::play(StreamId id) {
    std::lock_guard lock(mutex_);
    Stream* stream = find(id);
    if (!stream) return false;
    // Already playing: no restart, and the position carries on.
    if (stream->playing) return true;
    // A non-looping stream that was stopped at its end restarts from frame 0.
    if (stream->startFrame >= stream->frames) stream->startFrame = 0; // ended: again
    stream->playing = true;
    // Both counts are measured from the current `startFrame`, so they begin again.
    stream->delivered = 0;
    stream->lastHeard = 0;
    // Clock-driven mixers are stamped at once, so the position advances without any `fill`.
    // Otherwise it holds until the output takes its first buffer.
    stream->stamped = clockDriven_;
    if (clockDriven_) stream->stamp = freeRunningStamp(clock_());
    return true;
}

bool StreamMixer::stop(StreamId id) {
    std::lock_guard lock(mutex_);
    Stream* stream = find(id);
    if (!stream) return false;
    // The heard position, already wrapped for a looping stream, becomes the start, so `play`
    // resumes where the sound was last heard.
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
    // NaN becomes silence; anything else is clamped to 0..1.
    volume_ = std::isnan(volume) ? 0.0f : std::clamp(volume, 0.0f, 1.0f);
}

// Adds into `out`, so the caller provides it zeroed or already mixed. `queuedFrames` goes into
// each stamp with the time and the frames delivered before this buffer.
void StreamMixer::fill(int16_t* out, int frames, int64_t queuedFrames) {
    std::lock_guard lock(mutex_);
    double now = clock_();
    for (auto& slot : slots_) {
        if (!slot || !slot->playing) continue;
        Stream& stream = *slot;
        stream.stamp = OutputStamp{now, stream.delivered, queuedFrames, frames};
        stream.stamped = true;
        for (int i = 0; i < frames; ++i) {
            int64_t source = stream.startFrame + stream.delivered + i;
            // Example: 1000 frames, start 900, 150 delivered, i 0 reads frame 1050 % 1000 = 50.
            if (stream.loop) source %= stream.frames;
            else if (source >= stream.frames) break; // the end: silence follows
            for (int channel = 0; channel < 2; ++channel) {
                int32_t sample = stream.samples[source * 2 + channel];
                int16_t& mixed = out[i * 2 + channel];
                // Adding before saturating means two loud streams clip at the 16-bit limits
                // instead of wrapping.
                mixed = saturate(mixed + static_cast<int32_t>(std::lround(sample * volume_)));
            }
        }
        // Advanced by the whole buffer even when the end cut the copy short.
        stream.delivered += frames;
    }
}
