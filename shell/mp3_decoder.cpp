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
struct MemoryFile {
    std::vector<unsigned char> bytes;
    size_t offset = 0;
};

mpg123_ssize_t readMemory(void* handle, void* buffer, size_t count) {
    auto* file = static_cast<MemoryFile*>(handle);
    size_t available = std::min(count, file->bytes.size() - file->offset);
    // An empty file has no data pointer at all, and memcpy may not be given null.
    if (available > 0) std::memcpy(buffer, file->bytes.data() + file->offset, available);
    file->offset += available;
    return static_cast<mpg123_ssize_t>(available);
}

off_t seekMemory(void* handle, off_t offset, int whence) {
    auto* file = static_cast<MemoryFile*>(handle);
    off_t base = whence == SEEK_SET ? 0
               : whence == SEEK_CUR ? static_cast<off_t>(file->offset)
                                    : static_cast<off_t>(file->bytes.size());
    off_t target = base + offset;
    if (target < 0 || target > static_cast<off_t>(file->bytes.size())) return -1;
    file->offset = static_cast<size_t>(target);
    return target;
}

Mpg123Handle newDecoder(int rate) {
    static std::once_flag initialised;
    std::call_once(initialised, [] { mpg123_init(); });
    int error = MPG123_OK;
    Mpg123Handle handle(mpg123_new(nullptr, &error));
    if (!handle) return handle;
    // Damaged input must not print libmpg123's notes on standard error.
    mpg123_param(handle.get(), MPG123_ADD_FLAGS, MPG123_QUIET, 0.0);
    // One allowed output format makes libmpg123 resample other rates and
    // duplicate mono, so every file plays at its own speed.
    mpg123_format_none(handle.get());
    mpg123_format(handle.get(), rate, MPG123_STEREO, MPG123_ENC_SIGNED_16);
    return handle;
}

} // namespace

DecodedAudio decodeMp3File(const char* path, int rate) {
    MemoryFile file;
    if (std::string reason = readMusicFile(path, file.bytes); !reason.empty())
        return failed(DecodeFailure::Unreadable, reason);

    Mpg123Handle decoder = newDecoder(rate);
    if (!decoder) return failed(DecodeFailure::NoAudio, "the decoder could not start");
    if (mpg123_replace_reader_handle(decoder.get(), &readMemory, &seekMemory, nullptr) != MPG123_OK ||
        mpg123_open_handle(decoder.get(), &file) != MPG123_OK)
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
