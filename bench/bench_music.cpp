// Opening the music: time from the open call to the first buffer of sound
// the output can take, and the process's peak memory after the decoder has
// run on for a while.
//
//   bench_music FILE [ROUNDS]
//
// Prints the best and the worst of ROUNDS openings (default 5) and the peak
// resident size (from getrusage) at the end, after the last stream has
// played a while.
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>
#include <vector>

#include "audio/mp3_decoder.h"
#include "audio/stream_mixer.h"
#include "backends/sdl/sdl_platform.h"

namespace {

constexpr int rate = 44100;

double steadySeconds() {
    using namespace std::chrono;
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}

// Seconds from the open call until a fill of the output holds sound.
double timeToFirstSound(const char* path) {
    StreamMixer mixer(rate, &steadySeconds, false);
    double start = steadySeconds();
    OpenedMusic music = openMp3Stream(path, rate, true);
    if (music.failure != DecodeFailure::None) return -1.0;
    StreamId stream = mixer.add(std::move(music.source));
    mixer.play(stream);
    std::vector<int16_t> buffer(1024 * 2);
    for (int attempt = 0; attempt < 100000; ++attempt) {
        std::fill(buffer.begin(), buffer.end(), 0);
        mixer.fill(buffer.data(), 1024, 2048);
        if (std::any_of(buffer.begin(), buffer.end(), [](int16_t s) { return s != 0; })) {
            double seconds = steadySeconds() - start;
            // Ten seconds of sound drawn at full speed: the decoder's
            // memory is what it is while it plays.
            for (int taken = 0; taken < 10 * rate; taken += 1024) {
                mixer.fill(buffer.data(), 1024, 2048);
                std::this_thread::sleep_for(std::chrono::microseconds(300));
            }
            return seconds;
        }
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    return -1.0;
}

} // namespace

int main(int argc, char** argv) {
    installSdlPlatform();
    if (argc < 2) {
        std::fprintf(stderr, "usage: bench_music FILE [ROUNDS]\n");
        return 2;
    }
    int rounds = argc > 2 ? std::max(1, std::atoi(argv[2])) : 5;
    double best = 1e9, worst = 0.0;
    for (int round = 0; round < rounds; ++round) {
        double seconds = timeToFirstSound(argv[1]);
        if (seconds < 0.0) {
            std::fprintf(stderr, "bench_music: %s does not play\n", argv[1]);
            return 1;
        }
        best = std::min(best, seconds);
        worst = std::max(worst, seconds);
    }
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    std::printf("first sound: best %.1f ms, worst %.1f ms over %d rounds; peak RSS %.1f MB\n",
                best * 1e3, worst * 1e3, rounds, usage.ru_maxrss / 1024.0);
    return 0;
}
