// The streaming music path under arbitrary bytes: each input is written to
// a file and opened as the program opens music.mp3, as a stream decoded on
// its own thread. A stream that does not loop is restarted at a frame the
// input chooses (inside, at or past either end) and must then give exactly
// the rest of its length and nothing more; a looping one is restarted a few
// times, seeking on whatever the bytes hold. Then the threaded source plays
// through a mixer on a fake clock: fills of varying sizes, stop and play
// again, position queries, remove. The choices come from the input's last
// bytes, as in fuzz_music.cpp.
//
// Built as a libFuzzer target (cmake/Fuzzing.cmake) and, with g++, into the
// regression test that runs every file of tests/fuzz/regressions/.
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "audio/mp3_decoder.h"
#include "audio/stream_mixer.h"

namespace {

void require(bool condition, const char* promise) {
    if (condition) return;
    std::fprintf(stderr, "fuzz_music_stream: broken: %s\n", promise);
    std::abort();
}

class Choices {
public:
    Choices(const uint8_t* data, size_t size) : data_(data), size_(size) {}
    unsigned next() { return size_ == 0 ? 0u : data_[size_ - 1 - (read_++ % size_)]; }

private:
    const uint8_t* data_;
    size_t size_;
    size_t read_ = 0;
};

double fakeNow = 0.0;
double fakeClock() { return fakeNow; }

constexpr int outputRates[] = {44100, 48000, 22050, 8000};

// One file for every input of this process, removed when it exits.
const std::string& inputFile() {
    static const std::string path = [] {
        char pattern[] = "/tmp/fuzz-music-stream-XXXXXX";
        int fd = mkstemp(pattern);
        require(fd >= 0, "a temporary file can be made");
        close(fd);
        static std::string made = pattern;
        std::atexit([] { unlink(made.c_str()); });
        return made;
    }();
    return path;
}

void writeInput(const uint8_t* data, size_t size) {
    std::FILE* file = std::fopen(inputFile().c_str(), "wb");
    require(file != nullptr, "the temporary file can be written");
    if (size > 0) std::fwrite(data, 1, size, file);
    std::fclose(file);
}

// Reads until `frames` have come or, with `thenNothing`, checks that no more
// come; the decoder always gets on, with sound or silence, so a stall of
// seconds is a fault.
int64_t readFrames(PcmSource& source, int64_t frames, int chunk) {
    std::vector<int16_t> buffer(static_cast<size_t>(chunk) * 2);
    int64_t got = 0;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (got < frames) {
        int n = source.read(buffer.data(), static_cast<int>(std::min<int64_t>(chunk, frames - got)));
        require(n >= 0, "a read never gives a negative count");
        got += n;
        if (n == 0) {
            require(std::chrono::steady_clock::now() < deadline, "the decoder gets on within seconds");
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
    }
    return got;
}

// A restart frame from the input: anywhere in the stream, at either end or
// past them.
int64_t restartFrame(Choices& choices, int64_t length) {
    switch (choices.next() % 5) {
    case 0: return 0;
    case 1: return length;
    case 2: return length + 1 + choices.next();
    case 3: return -1 - static_cast<int64_t>(choices.next());
    default: return static_cast<int64_t>((choices.next() << 8 | choices.next()) % static_cast<unsigned>(length));
    }
}

void checkRestarts(const char* path, int rate, Choices& choices) {
    const bool loop = choices.next() & 1;
    OpenedMusic music = mpg123Decoder.openStream(path, rate, loop);
    require((music.failure == DecodeFailure::None) == (music.source != nullptr), "a stream or a failure");
    require(music.failure == DecodeFailure::None || !music.reason.empty(), "a failure says why");
    if (!music.source) return;
    PcmSource& source = *music.source;
    const int64_t length = source.lengthFrames();
    require(length >= 1, "a stream has at least one frame");
    require(source.loops() == loop, "the stream loops as asked");
    const int chunk = 1 + static_cast<int>(choices.next() * 8);
    if (!loop) {
        const int64_t frame = restartFrame(choices, length);
        source.restartAt(frame);
        const int64_t rest = length - std::clamp<int64_t>(frame, 0, length);
        readFrames(source, rest, chunk);
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
        int16_t after[64];
        require(source.read(after, 32) == 0, "after restartAt(f) a stream that does not loop ends at its length");
        return;
    }
    const int restarts = 1 + static_cast<int>(choices.next() % 4);
    for (int i = 0; i < restarts; ++i) {
        source.restartAt(restartFrame(choices, length));
        // Across the end a few times, bounded for long streams.
        readFrames(source, std::min<int64_t>(length * 2 + chunk, 200000), chunk);
    }
}

void playThroughMixer(const char* path, int rate, Choices& choices) {
    const bool loop = choices.next() & 1;
    OpenedMusic music = mpg123Decoder.openStream(path, rate, loop);
    if (!music.source) return;
    const int64_t length = music.source->lengthFrames();
    fakeNow = 1000.0;
    StreamMixer mixer(rate, &fakeClock, choices.next() & 1);
    StreamId id = mixer.add(std::move(music.source));
    require(id != 0, "a stream is added");
    require(mixer.lengthFrames(id) == length, "the mixer knows the stream's length");
    require(mixer.play(id), "an added stream plays");
    int64_t lastPosition = 0;
    const int fills = 2 + static_cast<int>(choices.next() % 12);
    for (int fill = 0; fill < fills; ++fill) {
        const int frames = 1 + static_cast<int>(choices.next() * 16 + choices.next() % 16);
        std::vector<int16_t> buffer(static_cast<size_t>(frames) * 2, 0);
        mixer.fill(buffer.data(), frames, choices.next() % 4 * static_cast<int64_t>(frames));
        const unsigned action = choices.next();
        if (action % 7 == 0) {
            require(mixer.stop(id), "a stream stops");
            // A stream that has ended plays again from its start.
            if (mixer.positionFrames(id) == length) lastPosition = 0;
            require(mixer.play(id), "and plays again");
        }
        if (action % 5 == 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));  // let the decoder catch up
        fakeNow += static_cast<double>(choices.next()) / 64.0;
        const int64_t position = mixer.positionFrames(id);
        require(position >= 0, "the heard position is never negative");
        require(loop ? position < length : position <= length, "the heard position stays inside the stream");
        require(loop || position >= lastPosition, "without a loop the heard position never goes back");
        lastPosition = position;
    }
    require(mixer.remove(id), "a stream is removed once");
    require(mixer.lengthFrames(id) == -1, "a removed stream is unknown");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Choices choices(data, size);
    const int rate = outputRates[choices.next() % std::size(outputRates)];
    writeInput(data, size);
    checkRestarts(inputFile().c_str(), rate, choices);
    playThroughMixer(inputFile().c_str(), rate, choices);
    return 0;
}
