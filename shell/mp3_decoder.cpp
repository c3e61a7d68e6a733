#include "shell/mp3_decoder.h"

#include <mpg123.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>

#include "shell/music_file.h"

namespace {

struct HandleDeleter {
    void operator()(mpg123_handle* handle) const {
        mpg123_close(handle);
        mpg123_delete(handle);
    }
};
using Mpg123Handle = std::unique_ptr<mpg123_handle, HandleDeleter>;

DecodedAudio failed(DecodeFailure failure, std::string reason) {
    DecodedAudio audio;
    audio.failure = failure;
    audio.reason = std::move(reason);
    return audio;
}

// The whole file in memory: libmpg123 reads byte by byte while it looks for
// a frame, which is cheap here and would be a system call each on a file.
// The bytes belong to the caller and outlive the decoder.
struct MemoryFile {
    const unsigned char* bytes = nullptr;
    size_t size = 0;
    size_t offset = 0;
};

mpg123_ssize_t readMemory(void* handle, void* buffer, size_t count) {
    auto* file = static_cast<MemoryFile*>(handle);
    size_t available = std::min(count, file->size - file->offset);
    // An empty file has no data pointer at all, and memcpy may not be given null.
    if (available > 0) std::memcpy(buffer, file->bytes + file->offset, available);
    file->offset += available;
    return static_cast<mpg123_ssize_t>(available);
}

off_t seekMemory(void* handle, off_t offset, int whence) {
    auto* file = static_cast<MemoryFile*>(handle);
    off_t base = whence == SEEK_SET ? 0
               : whence == SEEK_CUR ? static_cast<off_t>(file->offset)
                                    : static_cast<off_t>(file->size);
    off_t target = base + offset;
    if (target < 0 || target > static_cast<off_t>(file->size)) return -1;
    file->offset = static_cast<size_t>(target);
    return target;
}

// `rate` 0 keeps the file's own rate and channels; `believeEncoderTag`
// false makes libmpg123 skip a Xing or Info frame's numbers.
Mpg123Handle newDecoder(int rate, bool believeEncoderTag) {
    static std::once_flag initialised;
    std::call_once(initialised, [] { mpg123_init(); });
    int error = MPG123_OK;
    Mpg123Handle handle(mpg123_new(nullptr, &error));
    if (!handle) return handle;
    // Damaged input must not print libmpg123's notes on standard error.
    mpg123_param(handle.get(), MPG123_ADD_FLAGS, MPG123_QUIET, 0.0);
    if (!believeEncoderTag) mpg123_param(handle.get(), MPG123_ADD_FLAGS, MPG123_IGNORE_INFOFRAME, 0.0);
    if (rate == 0) return handle;
    // One allowed output format makes libmpg123 resample other rates and
    // duplicate mono, so every file plays at its own speed.
    mpg123_format_none(handle.get());
    mpg123_format(handle.get(), rate, MPG123_STEREO, MPG123_ENC_SIGNED_16);
    return handle;
}

bool openInMemory(mpg123_handle* decoder, MemoryFile& file) {
    return mpg123_replace_reader_handle(decoder, &readMemory, &seekMemory, nullptr) == MPG123_OK &&
           mpg123_open_handle(decoder, &file) == MPG123_OK;
}

// The smallest MPEG audio frame holds 48 bytes (8 kbit/s at 24 kHz); half
// of that is a margin.
constexpr size_t fewestBytesPerFrame = 24;

// Whether an encoder tag's frame count can be believed. When libmpg123
// resamples, it finds the gapless end of the music by stepping through every
// frame that the tag claims: a damaged 1 KB file claiming a billion frames
// held the program for a minute. A decoder that keeps the file's own rate
// reads the claim at once; a claim that the bytes cannot hold, or a file
// whose format even that decoder cannot read, is not believed.
bool encoderTagBelievable(const unsigned char* bytes, size_t size) {
    MemoryFile file{bytes, size};
    Mpg123Handle probe = newDecoder(0, true);
    long rate = 0;
    int channels = 0;
    int encoding = 0;
    if (!probe || !openInMemory(probe.get(), file) ||
        mpg123_getformat(probe.get(), &rate, &channels, &encoding) != MPG123_OK)
        return false;
    return mpg123_framelength(probe.get()) <= static_cast<off_t>(size / fewestBytesPerFrame) + 1;
}

} // namespace

DecodedAudio decodeMp3File(const char* path, int rate) {
    std::vector<unsigned char> bytes;
    if (std::string reason = readMusicFile(path, bytes); !reason.empty())
        return failed(DecodeFailure::Unreadable, reason);
    return decodeMp3Memory(bytes.data(), bytes.size(), rate);
}

DecodedAudio decodeMp3Memory(const unsigned char* bytes, size_t size, int rate) {
    MemoryFile file{bytes, size};
    Mpg123Handle decoder = newDecoder(rate, encoderTagBelievable(bytes, size));
    if (!decoder) return failed(DecodeFailure::NoAudio, "the decoder could not start");
    if (!openInMemory(decoder.get(), file))
        return failed(DecodeFailure::NoAudio, mpg123_strerror(decoder.get()));

    long formatRate = 0;
    int channels = 0;
    int encoding = 0;
    if (mpg123_getformat(decoder.get(), &formatRate, &channels, &encoding) != MPG123_OK)
        return failed(DecodeFailure::NoAudio, "no MP3 audio found");

    DecodedAudio audio;
    const size_t chunkSamples = 16384;
    const size_t maxSamples = static_cast<size_t>(rate) * 60 * maxDecodedMinutes * 2;
    // A reader that keeps answering "nothing yet" must not hold the program.
    int emptyReadsLeft = 10000;
    while (audio.samples.size() < maxSamples && emptyReadsLeft > 0) {
        size_t filled = audio.samples.size();
        audio.samples.resize(filled + chunkSamples);
        size_t bytes = 0;
        int result = mpg123_read(decoder.get(), audio.samples.data() + filled,
                                 chunkSamples * sizeof(int16_t), &bytes);
        audio.samples.resize(filled + bytes / sizeof(int16_t));
        emptyReadsLeft = bytes == 0 ? emptyReadsLeft - 1 : 10000;
        if (result == MPG123_OK || result == MPG123_NEW_FORMAT) continue;
        break; // the end, or damage past which nothing more decodes
    }
    // Whole stereo frames, and no more than the longest kept.
    audio.samples.resize(std::min(audio.samples.size() / 2 * 2, maxSamples));
    audio.samples.shrink_to_fit();
    if (audio.samples.empty()) return failed(DecodeFailure::NoAudio, "no MP3 audio found");
    return audio;
}
