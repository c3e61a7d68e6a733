// Where the listener is in a stream that an output plays: the output stamps
// each buffer it takes, and the position heard is the stamp minus what still
// waits in the device, advanced by the time since the stamp.
#pragma once
#include <cstdint>

// One stamp: at `time` (seconds of the playback clock) the output had taken
// `delivered` frames since playback began, `queued` of which were still
// waiting to be heard, and it then took `chunk` more frames.
struct OutputStamp {
    double time = 0.0;
    int64_t delivered = 0;
    int64_t queued = 0;
    int64_t chunk = 0;
};

// Frames heard since playback began, at `now`, at `rate` frames per second.
// Never below 0, and never beyond what the output can have played before it
// asks for its next buffer (the frames of the stamp's own chunk).
int64_t estimateHeardFrames(const OutputStamp& stamp, double now, int rate);

// A stamp for an output without a device queue that plays from `time` on
// at its nominal rate with no end: the silent output.
OutputStamp freeRunningStamp(double time);
