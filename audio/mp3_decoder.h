// Decodes MP3 audio into 16-bit stereo at one rate, either while it plays
// (a stream) or whole, through the decoder that the program's entry point
// installs in `mp3Decoder`: libmpg123's on Linux (audio/mpg123_decoder.cpp),
// the system's codec on Windows. Until one is installed every file is
// Unreadable. The encoder's delay and padding are removed, so the
// first sample is the first sample of the music and the length equals the
// source's. Other rates and mono are resampled to `rate` stereo, and a
// damaged file keeps what decodes. An encoder tag that claims more frames
// than the file can hold is ignored, and its delay and padding with it.
#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "audio/pcm_source.h"

enum class DecodeFailure { None, Unreadable, NoAudio, Failed };

struct DecodedAudio {
    std::vector<int16_t> samples; // interleaved left, right
    DecodeFailure failure = DecodeFailure::None;
    std::string reason;           // why it failed, for the one-line report

    int64_t frames() const { return static_cast<int64_t>(samples.size() / 2); }
};

// The longest audio kept from one file; a longer file plays its first part.
// Files are read up to 128 MB, which holds that much at any usual bit rate.
constexpr int maxDecodedMinutes = 30;

// A missing, unreadable or non-regular file is Unreadable; a file in which
// no MPEG frame is found within libmpg123's resync limit, or which yields no
// samples, is NoAudio; a fault of the decoder itself (an exception on its
// thread) is Failed.
struct OpenedMusic {
    std::unique_ptr<PcmSource> source; // null on failure
    DecodeFailure failure = DecodeFailure::None;
    std::string reason;
};

struct Mp3Decoder {
    // Opens `path` to be decoded while it plays: the length is known at
    // once, and a few seconds of frames are kept decoded ahead of the
    // reader, so that neither the time to open nor the memory grow with the
    // music's length.
    OpenedMusic (*openStream)(const char* path, int rate, bool loop);
    // Reads `path` and decodes it whole.
    DecodedAudio (*decodeFile)(const char* path, int rate);
    // Decodes MP3 bytes held in memory whole, the way a file is decoded;
    // for fuzzing the decoder without a file. The bytes are not kept.
    DecodedAudio (*decodeMemory)(const uint8_t* bytes, size_t size, int rate);
};
extern Mp3Decoder mp3Decoder;
extern const Mp3Decoder noMp3Decoder;
// libmpg123's decoder, decoding on a thread of its own while it plays.
extern const Mp3Decoder mpg123Decoder;

inline OpenedMusic openMp3Stream(const char* path, int rate, bool loop) {
    return mp3Decoder.openStream(path, rate, loop);
}
inline DecodedAudio decodeMp3File(const char* path, int rate) { return mp3Decoder.decodeFile(path, rate); }
inline DecodedAudio decodeMp3Memory(const uint8_t* bytes, size_t size, int rate) {
    return mp3Decoder.decodeMemory(bytes, size, rate);
}

// For tests of libmpg123's decoder. How a decoder thread keeps the library's
// notes off standard error: Best tries close_range with its unshare flag,
// then unshare and closing one by one; the others stand for a kernel without
// close_range and for a system that refuses a private descriptor table.
enum class DescriptorRoute { Best, UnshareThenClose, Refused };
void mpg123ForceDescriptorRoute(DescriptorRoute route);

// For tests. Called on a stream's decoder thread before each chunk it
// decodes, with the frame of the pass it starts at; it may throw, standing
// for a fault there. Null: none.
using DecoderFault = void (*)(int64_t frame);
void mpg123PlantDecoderFault(DecoderFault fault);
