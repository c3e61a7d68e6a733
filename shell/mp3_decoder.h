// Decodes a whole MP3 file with libmpg123 into 16-bit stereo at one rate.
// The encoder's delay and padding are removed, so the first sample is the
// first sample of the music and the length equals the source's.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

enum class DecodeFailure { None, Unreadable, NoAudio };

struct DecodedAudio {
    std::vector<int16_t> samples; // interleaved left, right
    DecodeFailure failure = DecodeFailure::None;
    std::string reason;           // why it failed, for the one-line report

    int64_t frames() const { return static_cast<int64_t>(samples.size() / 2); }
};

// The longest audio kept from one file; a longer file plays its first part.
// Files are read up to 128 MB, which holds that much at any usual bit rate.
constexpr int maxDecodedMinutes = 30;

// Reads `path` and decodes it, resampling other rates and mono to `rate`
// stereo. A missing, unreadable or non-regular file is Unreadable; a file in
// which no MPEG frame is found within libmpg123's resync limit, or which
// yields no samples, is NoAudio. A damaged file keeps what decodes; an
// encoder tag that claims more frames than the file can hold is ignored,
// and its delay and padding with it.
DecodedAudio decodeMp3File(const char* path, int rate);

// Decodes the `size` bytes at `bytes` (which may be null when `size` is 0) exactly as the
// file's contents would be: the same failures but Unreadable. The libmpg123
// build only; the fuzzer feeds its inputs through here.
DecodedAudio decodeMp3Memory(const unsigned char* bytes, size_t size, int rate);
