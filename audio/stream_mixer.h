// The streams that one output plays, shared between the program's thread and
// the output's thread. Every call takes the mixer's lock, and the output's
// fill neither allocates nor waits on anything but that lock.
#pragma once
#include <array>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "audio/heard_position.h"
#include "audio/pcm_source.h"

using StreamId = uint32_t;       // 0 is never a stream
using PlaybackClock = double (*)(); // monotonic seconds

class StreamMixer {
public:
    // `clockDriven`: no device takes buffers (the silent output), so a
    // playing stream advances with the clock alone.
    StreamMixer(int rate, PlaybackClock clock, bool clockDriven);
    ~StreamMixer();

    int rate() const { return rate_; }

    // Takes a source of sound; 0 for a null source or when every slot is
    // in use. Ids are never reused, so a stale id can only fail.
    StreamId add(std::unique_ptr<PcmSource> source);
    // Takes decoded stereo samples; 0 when there is not one frame.
    StreamId add(std::vector<int16_t> samples, bool loop);
    bool remove(StreamId id);

    int64_t lengthFrames(StreamId id) const; // -1 for an unknown id
    bool play(StreamId id);                  // from the current position
    bool stop(StreamId id);                  // keeps the position heard
    int64_t positionFrames(StreamId id);     // what is heard; -1 unknown
    void setVolume(float volume);            // clamped to 0..1
    bool anyPlaying() const;                 // some stream is playing
    std::string takeFailure(StreamId id);    // the source's, once; see PcmSource


    // The output's side: mixes `frames` stereo frames of every playing
    // stream into `out`, which holds silence or other sound, at the clock's
    // time, with `queuedFrames` earlier frames still waiting in the device.
    // A source that has fallen behind leaves silence and its position
    // waits: the position counts only the stream's frames that are heard.
    void fill(int16_t* out, int frames, int64_t queuedFrames);

private:
    struct Stream;
    static constexpr int slotCount = 16;

    StreamId add(std::unique_ptr<Stream> stream);
    Stream* find(StreamId id) const;
    int64_t streamFramesHeard(const Stream& stream, int64_t deviceHeard);
    int64_t heardSincePlay(Stream& stream, double now);
    int64_t heardPosition(Stream& stream, double now);

    const int rate_;
    const PlaybackClock clock_;
    const bool clockDriven_;
    mutable std::mutex mutex_;
    float volume_ = 1.0f;
    std::array<std::unique_ptr<Stream>, slotCount> slots_;
};
