// Where the audio of an MP3 file lies, read from its frame headers: the
// first frame after any ID3v2 tag, the frames' format, and the encoder's
// gapless tag (Xing or Info with the LAME extension) when the first frame
// carries one. Platform-free: the Windows decoder hands the frames to the
// system's codec and trims its output with these numbers.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

// A decoder's output lags its input by 529 samples (the synthesis filter's
// delay); encoders' delay and padding figures leave it out.
constexpr int64_t mp3DecoderDelay = 529;

struct Mp3Layout {
    size_t audioBegin = 0;   // first byte of the first frame that holds sound
    size_t audioEnd = 0;     // one past the last byte of audio (before an ID3v1 tag)
    int sampleRate = 0;
    int channels = 0;        // 1 or 2
    int bitRate = 0;         // of the first audio frame, in bits per second
    int samplesPerFrame = 0; // 1152, or 576 for MPEG 2 and 2.5
    int version = 0;         // 1 for MPEG 1, 2 for MPEG 2 and 2.5 (as ACM counts them)
    bool tagged = false;     // an encoder tag gave the numbers below
    int64_t tagFrames = -1;  // audio frames after the tag frame; -1 when not given
    int64_t encoderDelay = 0;
    int64_t encoderPadding = 0;
};

// False when no run of three valid Layer III frame headers (or one or two
// that end the file exactly) starts within the first 64 KB after the ID3v2
// tag: such a file holds no MP3 audio.
bool findMp3Layout(const std::vector<unsigned char>& bytes, Mp3Layout& layout);

// The first sample and the number of samples of the music in a decoder's
// output of `decodedFrames` frames that began at `audioBegin`: without a
// tag the output is taken whole; with one, the encoder's delay and padding
// and the decoder's delay are cut off. The count never runs past the output.
struct Mp3Trim {
    int64_t first = 0;
    int64_t count = 0;
};
Mp3Trim mp3Trim(const Mp3Layout& layout, int64_t decodedFrames);
