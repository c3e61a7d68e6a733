// The music path under arbitrary bytes: each input is decoded as the
// program decodes music.mp3, and what decodes is played through a mixer on a
// fake clock: add, play, fills of varying sizes at advancing times, position
// queries, stop, a fill after the stop, remove. The mixer's choices (output
// rate, loop, clock-driven output, volume, buffer sizes, clock steps) come
// from the input's last bytes, which also stay part of the MP3 data, so a
// seed file decodes exactly as it is.
//
// Built as a libFuzzer target (cmake/Fuzzing.cmake) and, with g++, into the
// regression test that runs every file of tests/fuzz/regressions/.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <utility>
#include <vector>

#include "audio/mp3_decoder.h"
#include "audio/stream_mixer.h"

namespace {

// The one entry into the decoder: the program's open-and-decode path for a
// music file, given the file's bytes.
DecodedAudio decodeInput(const uint8_t* data, size_t size, int rate) {
    return mpg123Decoder.decodeMemory(data, size, rate);
}

// A broken promise is a crash, which is what libFuzzer records.
void require(bool condition, const char* promise) {
    if (condition) return;
    std::fprintf(stderr, "fuzz_music: broken: %s\n", promise);
    std::abort();
}

// Reads the input backwards from its end, over and over; an empty input
// gives zeros.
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

// The show plays at 44100 Hz; the others take libmpg123's other resampling
// ratios and the mixer's other rates.
constexpr int outputRates[] = {44100, 48000, 22050, 8000};

// Frames of `stream` starting at `first`, as the mixer must deliver them at
// full volume into silence: wrapping when looping, silence after the end.
std::vector<int16_t> expectedMix(const std::vector<int16_t>& stream, int64_t first, int frames, bool loop) {
    int64_t length = static_cast<int64_t>(stream.size() / 2);
    std::vector<int16_t> mix(static_cast<size_t>(frames) * 2, 0);
    for (int i = 0; i < frames; ++i) {
        int64_t source = first + i;
        if (loop) source %= length;
        else if (source >= length) break;
        mix[i * 2] = stream[source * 2];
        mix[i * 2 + 1] = stream[source * 2 + 1];
    }
    return mix;
}

void playThroughMixer(std::vector<int16_t> samples, int rate, Choices& choices) {
    const bool loop = choices.next() & 1;
    const bool clockDriven = choices.next() & 1;
    // Full volume half of the time, so that the mix can be compared exactly.
    const unsigned volumeByte = choices.next();
    const float volume = volumeByte < 128 ? 1.0f : static_cast<float>(volumeByte - 128) / 100.0f;
    const int64_t length = static_cast<int64_t>(samples.size() / 2);
    const std::vector<int16_t> source = samples;

    fakeNow = 1000.0;
    StreamMixer mixer(rate, &fakeClock, clockDriven);
    mixer.setVolume(volume);
    StreamId id = mixer.add(std::move(samples), loop);
    require(id != 0, "a decoded stream is added");
    require(mixer.lengthFrames(id) == length, "the stream keeps every decoded frame");
    require(mixer.positionFrames(id) == 0, "a new stream stands at its start");
    require(mixer.play(id), "an added stream plays");

    int64_t delivered = 0;
    int64_t lastPosition = 0;
    const int fills = 2 + static_cast<int>(choices.next() % 7);
    for (int fill = 0; fill < fills; ++fill) {
        const int frames = 1 + static_cast<int>(choices.next() * 16 + choices.next() % 16);
        const int64_t queued = choices.next() % 4 * static_cast<int64_t>(frames);
        std::vector<int16_t> buffer(static_cast<size_t>(frames) * 2, 0);
        mixer.fill(buffer.data(), frames, queued);
        if (volume == 1.0f)
            require(buffer == expectedMix(source, delivered, frames, loop),
                    "at full volume the mix into silence is the stream itself");
        delivered += frames;

        fakeNow += static_cast<double>(choices.next()) / 64.0;
        const int64_t position = mixer.positionFrames(id);
        require(position >= 0, "the heard position is never negative");
        require(loop ? position < length : position <= length, "the heard position stays inside the stream");
        require(loop || position >= lastPosition, "without a loop the heard position never goes back");
        lastPosition = position;
    }

    require(mixer.stop(id), "a playing stream stops");
    const int64_t stoppedAt = mixer.positionFrames(id);
    require(stoppedAt >= 0 && stoppedAt <= length, "a stopped stream stands inside itself");
    fakeNow += 5.0;
    require(mixer.positionFrames(id) == stoppedAt, "a stopped stream does not move");
    const int frames = 1 + static_cast<int>(choices.next() * 8);
    std::vector<int16_t> buffer(static_cast<size_t>(frames) * 2, 7);
    mixer.fill(buffer.data(), frames, 0);
    require(buffer == std::vector<int16_t>(buffer.size(), 7), "a stopped stream adds nothing");

    require(mixer.remove(id), "a stream is removed once");
    require(!mixer.remove(id), "and only once");
    require(mixer.lengthFrames(id) == -1 && mixer.positionFrames(id) == -1 && !mixer.play(id),
            "a removed stream is unknown");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Choices choices(data, size);
    const int rate = outputRates[choices.next() % std::size(outputRates)];
    DecodedAudio audio = decodeInput(data, size, rate);
    const size_t maxSamples = static_cast<size_t>(rate) * 60 * maxDecodedMinutes * 2;
    require(audio.samples.size() % 2 == 0, "whole stereo frames");
    require(audio.samples.size() <= maxSamples, "no more than the longest kept");
    require((audio.failure == DecodeFailure::None) == !audio.samples.empty(),
            "a decode either fails with no samples or succeeds with some");
    require(audio.failure == DecodeFailure::None || !audio.reason.empty(), "a failure says why");
    if (audio.failure == DecodeFailure::None) playThroughMixer(std::move(audio.samples), rate, choices);
    return 0;
}
