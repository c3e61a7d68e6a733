// The MP3 decoder of the Linux build: libmpg123 on a thread of its own per
// stream, decoding a couple of seconds ahead of the output into a ring of
// frames. The whole-file calls read such a stream to its end.
#include "audio/mp3_decoder.h"

#include <dirent.h>
#include <fcntl.h>
#include <mpg123.h>
#include <sched.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <functional>
#include <future>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

#include "audio/frame_ring.h"
#include "audio/music_file.h"

namespace {

// How far the decoder runs ahead of the output, and how much it decodes at
// a time.
constexpr int ringSeconds = 2;
constexpr int64_t chunkFrames = 4096;

// The compressed bytes: a file read through stdio's buffer, or bytes in
// memory. libmpg123 reads both through the same two calls.
struct ByteInput {
    std::FILE* file = nullptr;
    const unsigned char* bytes = nullptr;
    size_t size = 0; // what may be read: the bytes, or the file up to maxMusicFileBytes
    size_t offset = 0;

    ~ByteInput() {
        if (file) std::fclose(file);
    }
};

mpg123_ssize_t readInput(void* handle, void* buffer, size_t count) {
    auto* input = static_cast<ByteInput*>(handle);
    size_t wanted = std::min(count, input->size - input->offset);
    size_t got = 0;
    if (input->file) {
        got = std::fread(buffer, 1, wanted, input->file);
    } else if (wanted > 0) { // memcpy may not be given the null of an empty input
        std::memcpy(buffer, input->bytes + input->offset, wanted);
        got = wanted;
    }
    input->offset += got;
    return static_cast<mpg123_ssize_t>(got);
}

off_t seekInput(void* handle, off_t offset, int whence) {
    auto* input = static_cast<ByteInput*>(handle);
    off_t base = whence == SEEK_SET ? 0
               : whence == SEEK_CUR ? static_cast<off_t>(input->offset)
                                    : static_cast<off_t>(input->size);
    off_t target = base + offset;
    if (target < 0 || target > static_cast<off_t>(input->size)) return -1;
    if (input->file && fseeko(input->file, target, SEEK_SET) != 0) return -1;
    input->offset = static_cast<size_t>(target);
    return target;
}

std::string openFileInput(const std::string& path, ByteInput& input) {
    if (std::string reason = openMusicFile(path.c_str(), input.file); !reason.empty()) return reason;
    if (fseeko(input.file, 0, SEEK_END) != 0) return "cannot seek";
    off_t size = ftello(input.file);
    if (size < 0 || fseeko(input.file, 0, SEEK_SET) != 0) return "cannot seek";
    input.size = std::min(static_cast<size_t>(size), maxMusicFileBytes);
    return {};
}

// libmpg123 1.31 writes some notes on damaged input to standard error with
// a plain fprintf, whatever MPG123_QUIET says (Layer II's "Truncating stereo
// boundary to sideband limit." is one). Standard error belongs to the whole
// process, so the decoder's thread takes a private copy of the descriptor
// table and points its own descriptor 2 at /dev/null: the notes go nowhere
// while every other thread still reaches the real standard error. The copy's
// other descriptors are closed in the same step, so that it keeps no file or
// socket open behind the program's back.
//
// In the fuzzing and sanitized builds (CINDERVEIL_KEEP_STDERR) the thread
// keeps the real standard error, so that a sanitizer's or libFuzzer's report
// from it is seen.

std::atomic<DescriptorRoute> forcedRoute{DescriptorRoute::Best};

#ifndef CLOSE_RANGE_UNSHARE
#define CLOSE_RANGE_UNSHARE (1U << 1)
#endif

// The private table with every descriptor from 3 up closed, as one call
// (Linux 5.9; through syscall(), so that the program does not need the
// glibc 2.34 wrapper).
bool unshareClosingAll() {
#ifdef SYS_close_range
    return syscall(SYS_close_range, 3U, ~0U, CLOSE_RANGE_UNSHARE) == 0;
#else
    errno = ENOSYS;
    return false;
#endif
}

// Older kernels: the private table first, then each descriptor in it
// closed, as /proc lists them (or every number up to the limit).
bool unshareThenClose() {
    if (unshare(CLONE_FILES) != 0) return false;
    std::vector<int> open;
    if (DIR* fds = opendir("/proc/self/fd")) {
        while (dirent* entry = readdir(fds)) {
            int fd = std::atoi(entry->d_name);
            if (fd > 2 && fd != dirfd(fds)) open.push_back(fd);
        }
        closedir(fds);
    } else {
        rlimit limit{};
        int highest = 1024;
        if (getrlimit(RLIMIT_NOFILE, &limit) == 0)
            highest = static_cast<int>(std::min<rlim_t>(limit.rlim_cur, 65536));
        for (int fd = 3; fd < highest; ++fd) open.push_back(fd);
    }
    for (int fd : open) close(fd);
    return true;
}

// True when the thread's descriptor 2 now leads nowhere.
bool sendLibraryNotesNowhere() {
#ifdef CINDERVEIL_KEEP_STDERR
    return false;
#endif
    DescriptorRoute route = forcedRoute.load();
    bool privateTable = false;
    if (route == DescriptorRoute::Best) privateTable = unshareClosingAll() || unshareThenClose();
    else if (route == DescriptorRoute::UnshareThenClose) privateTable = unshareThenClose();
    if (!privateTable) return false;
    int null = open("/dev/null", O_WRONLY | O_CLOEXEC);
    if (null < 0) {
        close(STDERR_FILENO);
        return true;
    }
    if (null != STDERR_FILENO) {
        dup2(null, STDERR_FILENO);
        close(null);
    }
    return true;
}

// Where the notes cannot be sent nowhere, they are bounded instead: a
// stream decodes at most this many passes' worth of frames, then plays on
// as silence and says so once.
constexpr int64_t passesWithNotes = 2;

std::atomic<DecoderFault> plantedFault{nullptr};

struct HandleDeleter {
    void operator()(mpg123_handle* handle) const {
        mpg123_close(handle);
        mpg123_delete(handle);
    }
};
using Mpg123Handle = std::unique_ptr<mpg123_handle, HandleDeleter>;

// `rate` 0 keeps the file's own rate and channels; `believeEncoderTag`
// false makes libmpg123 skip a Xing or Info frame's numbers.
Mpg123Handle newDecoder(int rate, bool believeEncoderTag) {
    static std::once_flag initialised;
    std::call_once(initialised, [] { mpg123_init(); });
    int error = MPG123_OK;
    Mpg123Handle handle(mpg123_new(nullptr, &error));
    if (!handle) return handle;
    // The notes that libmpg123 does let a flag silence.
    mpg123_param(handle.get(), MPG123_ADD_FLAGS, MPG123_QUIET, 0.0);
    if (!believeEncoderTag) mpg123_param(handle.get(), MPG123_ADD_FLAGS, MPG123_IGNORE_INFOFRAME, 0.0);
    if (rate == 0) return handle;
    // One allowed output format makes libmpg123 resample other rates and
    // duplicate mono, so every file plays at its own speed.
    mpg123_format_none(handle.get());
    mpg123_format(handle.get(), rate, MPG123_STEREO, MPG123_ENC_SIGNED_16);
    return handle;
}

bool openOn(mpg123_handle* decoder, ByteInput& input) {
    return seekInput(&input, 0, SEEK_SET) == 0 &&
           mpg123_replace_reader_handle(decoder, &readInput, &seekInput, nullptr) == MPG123_OK &&
           mpg123_open_handle(decoder, &input) == MPG123_OK;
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
bool encoderTagBelievable(ByteInput& input) {
    Mpg123Handle probe = newDecoder(0, true);
    long rate = 0;
    int channels = 0;
    int encoding = 0;
    if (!probe || !openOn(probe.get(), input) ||
        mpg123_getformat(probe.get(), &rate, &channels, &encoding) != MPG123_OK)
        return false;
    return mpg123_framelength(probe.get()) <= static_cast<off_t>(input.size / fewestBytesPerFrame) + 1;
}

struct Opening {
    DecodeFailure failure = DecodeFailure::None;
    std::string reason;
};

#ifdef CINDERVEIL_KEEP_STDERR
constexpr bool keepStandardError = true;
#else
constexpr bool keepStandardError = false;
#endif

// One stream's decoder. Its thread opens the input, learns the exact length
// by scanning every frame header, and then keeps the ring full, starting
// over at the end of a looping stream. Should the decoder stop short of the
// length (damage), the rest of the pass is silence, so that every pass has
// the length announced at the start.
class Mp3Stream final : public PcmSource {
public:
    using InputOpener = std::function<std::string(ByteInput&)>;

    Mp3Stream(int rate, bool loop) : ring_(int64_t{rate} * ringSeconds), rate_(rate), loop_(loop) {}

    ~Mp3Stream() override {
        {
            std::lock_guard lock(mutex_);
            quit_ = true;
        }
        wake_.notify_all();
        if (thread_.joinable()) thread_.join();
    }

    // Starts the thread and waits until it knows the length or has failed.
    Opening start(InputOpener openInput) {
        std::promise<Opening> opened;
        std::future<Opening> result = opened.get_future();
        thread_ = std::thread([this, openInput = std::move(openInput), opened = std::move(opened)]() mutable {
            run(openInput, opened);
        });
        return result.get();
    }

    int64_t lengthFrames() const override { return length_; }
    bool loops() const override { return loop_; }
    int read(int16_t* out, int frames) override { return ring_.read(out, frames); }

    void restartAt(int64_t frame) override {
        ring_.requestRestart(std::clamp<int64_t>(frame, 0, length_));
        wake_.notify_one();
    }

    std::string takeFailure() override {
        if (!failed_.load()) return {};
        std::lock_guard lock(mutex_);
        return std::exchange(failure_, std::string());
    }

private:
    // Nothing escapes the thread: a failure while opening is the opener's
    // answer, a later one is kept for takeFailure(), and the stream goes on
    // as silence so that the show keeps its time.
    void run(const InputOpener& openInput, std::promise<Opening>& opened) {
        notesKeptOff_ = sendLibraryNotesNowhere();
        ByteInput input; // outlives the decoder, which reads from it
        bool answered = false;
        try {
            Opening opening = open(openInput, input);
            bool playable = opening.failure == DecodeFailure::None;
            if (!playable) decoder_.reset();
            answered = true;
            opened.set_value(std::move(opening));
            if (!playable) return;
            serve();
        } catch (const std::exception& error) {
            fail(error.what(), opened, answered);
        } catch (...) {
            fail("an unknown error", opened, answered);
        }
        decoder_.reset();
    }

    void serve() {
        while (waitForWork()) {
            int64_t frame = 0;
            if (ring_.takeRestart(frame)) seekTo(frame);
            if (!finished_ && ring_.room() >= chunkFrames) decodeChunk();
        }
    }

    void fail(const std::string& what, std::promise<Opening>& opened, bool answered) {
        decoder_.reset();
        if (!answered) {
            opened.set_value({DecodeFailure::Failed, "the decoder failed: " + what});
            return;
        }
        stopDecoding("the decoder failed: " + what);
        try {
            serve();
        } catch (...) {
            // Silence itself failed; the reader gets nothing more.
        }
    }

    // The rest of the stream is silence, and the reason waits for the reader.
    void stopDecoding(const std::string& reason) {
        {
            std::lock_guard lock(mutex_);
            failure_ = reason;
        }
        failed_ = true;
        broken_ = true;
        decoderEnded_ = true;
    }

    Opening open(const InputOpener& openInput, ByteInput& input) {
        if (std::string reason = openInput(input); !reason.empty()) return {DecodeFailure::Unreadable, reason};
        believeEncoderTag_ = encoderTagBelievable(input);
        if (std::string reason = startDecoder(input); !reason.empty()) return {DecodeFailure::NoAudio, reason};
        input_ = &input;
        // The length comes from a second decoder that reads every frame
        // header (not the audio): scanning with the one that plays would
        // move its resampler off the phase that a fresh start has.
        const int64_t longest = int64_t{rate_} * 60 * maxDecodedMinutes;
        length_ = std::min(scannedLength(openInput), longest);
        if (length_ <= 0) return {DecodeFailure::NoAudio, "no MP3 audio found"};
        // A file whose frames yield no sound at all does not play.
        decodeChunk();
        if (silentPass_) return {DecodeFailure::NoAudio, "no MP3 audio found"};
        return {};
    }

    // A decoder at the start of `input`; "" or why it cannot start.
    std::string startDecoder(ByteInput& input) {
        decoder_ = newDecoder(rate_, believeEncoderTag_);
        if (!decoder_) return "the decoder could not start";
        if (!openOn(decoder_.get(), input)) return mpg123_strerror(decoder_.get());
        long formatRate = 0;
        int channels = 0;
        int encoding = 0;
        if (mpg123_getformat(decoder_.get(), &formatRate, &channels, &encoding) != MPG123_OK)
            return "no MP3 audio found";
        return {};
    }

    // The gapless length in output frames, or 0.
    int64_t scannedLength(const InputOpener& openInput) {
        ByteInput input;
        if (!openInput(input).empty()) return 0;
        Mpg123Handle scanner = newDecoder(rate_, believeEncoderTag_);
        if (!scanner || !openOn(scanner.get(), input) || mpg123_scan(scanner.get()) != MPG123_OK) return 0;
        return std::max<int64_t>(0, mpg123_length(scanner.get()));
    }

    // True while the thread is to go on; waits a little when there is
    // nothing to do, so that the ring is topped up a few times a buffer.
    bool waitForWork() {
        std::unique_lock lock(mutex_);
        if (!quit_ && (finished_ || ring_.room() < chunkFrames))
            wake_.wait_for(lock, std::chrono::milliseconds(5), [this] { return quit_; });
        return !quit_;
    }

    void seekTo(int64_t frame) {
        // The start is a fresh decoder, so that every pass of a loop gives
        // the very samples of the first (a seek would resample in another
        // phase); elsewhere libmpg123 seeks to the sample.
        if (broken_) decoderEnded_ = true;
        else if (frame == 0) decoderEnded_ = !startDecoder(*input_).empty();
        else decoderEnded_ = mpg123_seek(decoder_.get(), static_cast<off_t>(frame), SEEK_SET) < 0;
        emptyReadsLeft_ = 10000;
        passFrame_ = frame;
        finished_ = false;
    }

    void decodeChunk() {
        if (DecoderFault fault = plantedFault.load(); fault && !broken_) fault(passFrame_);
        int64_t wanted = std::min(chunkFrames, length_ - passFrame_);
        int64_t got = 0;
        while (wanted > 0 && !decoderEnded_ && got == 0) {
            size_t bytes = 0;
            int result = mpg123_read(decoder_.get(), chunk_, static_cast<size_t>(wanted) * 4, &bytes);
            got = static_cast<int64_t>(bytes / 4);
            // A reader that keeps answering "nothing yet" must not hold the
            // decoder; anything but more audio is the end or damage past
            // which nothing more decodes.
            emptyReadsLeft_ = got == 0 ? emptyReadsLeft_ - 1 : 10000;
            if ((result != MPG123_OK && result != MPG123_NEW_FORMAT) || emptyReadsLeft_ == 0)
                decoderEnded_ = true;
        }
        if (got == 0) {
            std::memset(chunk_, 0, static_cast<size_t>(wanted) * 4);
            got = wanted;
        } else {
            silentPass_ = false;
            decodedFrames_ += got;
            if (!notesKeptOff_ && !keepStandardError && decodedFrames_ >= passesWithNotes * length_)
                stopDecoding("libmpg123's notes cannot be kept off standard error here, so the music stops after " +
                             std::to_string(passesWithNotes) + " passes");
        }
        ring_.write(chunk_, got);
        passFrame_ += got;
        if (passFrame_ < length_) return;
        if (loop_) seekTo(0);
        else finished_ = true;
    }

    FrameRing ring_;
    const int rate_;
    const bool loop_;
    int64_t length_ = 0; // written before the opener learns of it, then fixed

    // The decoder's thread's own.
    ByteInput* input_ = nullptr;
    bool believeEncoderTag_ = true;
    Mpg123Handle decoder_;
    int16_t chunk_[chunkFrames * 2];
    int64_t passFrame_ = 0;      // frames of this pass written to the ring
    bool decoderEnded_ = false;  // the rest of the pass is silence
    bool finished_ = false;      // a stream that does not loop has ended
    bool silentPass_ = true;     // nothing decoded yet
    int emptyReadsLeft_ = 10000;
    bool notesKeptOff_ = false;  // libmpg123's notes go nowhere
    int64_t decodedFrames_ = 0;  // by libmpg123, over every pass
    bool broken_ = false;        // nothing more is decoded

    std::atomic<bool> failed_{false};
    std::string failure_;        // under mutex_

    std::mutex mutex_;
    std::condition_variable wake_;
    bool quit_ = false;
    std::thread thread_;
};

OpenedMusic openStream(int rate, bool loop, Mp3Stream::InputOpener openInput) {
    auto stream = std::make_unique<Mp3Stream>(rate, loop);
    Opening opening = stream->start(std::move(openInput));
    OpenedMusic opened;
    opened.failure = opening.failure;
    opened.reason = std::move(opening.reason);
    if (opened.failure == DecodeFailure::None) opened.source = std::move(stream);
    return opened;
}

OpenedMusic openMemoryStream(const uint8_t* bytes, size_t size, int rate) {
    return openStream(rate, false, [bytes, size](ByteInput& input) {
        input.bytes = bytes;
        input.size = std::min(size, maxMusicFileBytes); // as much as a file gives
        return std::string();
    });
}

// Reads a stream that does not loop to its end.
DecodedAudio decodeWhole(OpenedMusic opened) {
    DecodedAudio audio;
    audio.failure = opened.failure;
    audio.reason = std::move(opened.reason);
    if (!opened.source) return audio;
    PcmSource& source = *opened.source;
    audio.samples.resize(static_cast<size_t>(source.lengthFrames()) * 2);
    int64_t done = 0;
    while (done < source.lengthFrames()) {
        int wanted = static_cast<int>(std::min<int64_t>(source.lengthFrames() - done, 1 << 20));
        int got = source.read(audio.samples.data() + done * 2, wanted);
        done += got;
        // The decoder always gets on, with sound or with silence.
        if (got == 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    if (std::string reason = source.takeFailure(); !reason.empty()) {
        audio.samples.clear();
        audio.failure = DecodeFailure::Failed;
        audio.reason = std::move(reason);
    }
    return audio;
}

} // namespace

namespace {

OpenedMusic openFileStream(const char* path, int rate, bool loop) {
    std::string name = path ? path : "";
    return openStream(rate, loop, [name](ByteInput& input) { return openFileInput(name, input); });
}

DecodedAudio decodeFile(const char* path, int rate) { return decodeWhole(openFileStream(path, rate, false)); }

DecodedAudio decodeMemory(const uint8_t* bytes, size_t size, int rate) {
    return decodeWhole(openMemoryStream(bytes, size, rate));
}

} // namespace

const Mp3Decoder mpg123Decoder{openFileStream, decodeFile, decodeMemory};

void mpg123ForceDescriptorRoute(DescriptorRoute route) { forcedRoute = route; }

void mpg123PlantDecoderFault(DecoderFault fault) { plantedFault = fault; }
