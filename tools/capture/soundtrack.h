// The sound of a capture: what the show did with the music while the frames
// were drawn, written as a WAV file that the video sink muxes in.
#pragma once
#include <cstdint>
#include <string>

#include "timing/rational.h"

struct DecodedAudio;

// What the show did with the music during the capture.
struct Soundtrack {
    const DecodedAudio* music = nullptr;  // null: silent
    Rational rate{60, 1};
    int64_t firstFrame = 0, endFrame = 0;  // the frames written, [first, end)
    int64_t playFrame = -1, stopFrame = -1;
};

constexpr int soundtrackRate = 44100;

// Writes the soundtrack of the frames written as 16-bit stereo WAV: silence
// until the play frame, the looping music until the stop frame, silence
// after. False with `error` when the file cannot be written.
bool writeSoundtrackWav(const Soundtrack& soundtrack, const std::string& path, std::string& error);
