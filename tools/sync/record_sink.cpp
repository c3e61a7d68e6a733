// Records what a sound server's source receives (a sink's monitor) as raw
// 16-bit stereo at 44100 Hz, and stamps it with the wall clock, for
// measuring the show's sync against what was heard.
//
//   record_sink SOURCE PREFIX SECONDS
//
// writes PREFIX.raw (the samples) and PREFIX.stamps (lines "FRAME WALL": the
// frame with that index in PREFIX.raw reached the source at WALL, seconds
// since 1970). Each stamp is taken after a read and moved back by the
// stream's latency, so a late wake-up of this program does not move it.
// Ends after SECONDS, or at SIGINT or SIGTERM, with what it has.
// Depends on: libpulse-simple (PulseAudio, or PipeWire through
// pipewire-pulse); the server from PULSE_SERVER or the usual socket.
#include <pulse/error.h>
#include <pulse/simple.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

volatile std::sig_atomic_t stopRequested = 0;
void requestStop(int) { stopRequested = 1; }

double wallSeconds() {
    using namespace std::chrono;
    return duration<double>(system_clock::now().time_since_epoch()).count();
}

constexpr int rate = 44100;
constexpr int blockFrames = 256;  // about 5.8 ms: the stamps' spacing

} // namespace

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: record_sink SOURCE PREFIX SECONDS\n");
        return 2;
    }
    const char* source = argv[1];
    const std::string prefix = argv[2];
    char* end = nullptr;
    double seconds = std::strtod(argv[3], &end);
    if (*end != '\0' || !(seconds > 0.0 && seconds <= 600.0)) {
        std::fprintf(stderr, "record_sink: %s is not a number of seconds from 0 to 600\n", argv[3]);
        return 2;
    }
    std::signal(SIGINT, requestStop);
    std::signal(SIGTERM, requestStop);

    const pa_sample_spec spec{PA_SAMPLE_S16LE, rate, 2};
    pa_buffer_attr attributes{};
    // Two seconds of room, so that a late read cannot lose a block. Left to
    // the server, a recording through pipewire-pulse once skipped exactly
    // one block (5.8 ms); the room rules this recorder out as its cause.
    attributes.maxlength = static_cast<uint32_t>(2 * rate * 4);
    attributes.fragsize = blockFrames * 4;  // hand over each block as soon as it is there
    int error = 0;
    pa_simple* stream = pa_simple_new(nullptr, "cinderveil sync recorder", PA_STREAM_RECORD, source,
                                      "monitor", &spec, nullptr, &attributes, &error);
    if (!stream) {
        std::fprintf(stderr, "record_sink: cannot record %s: %s\n", source, pa_strerror(error));
        return 1;
    }
    std::FILE* samples = std::fopen((prefix + ".raw").c_str(), "wb");
    std::FILE* stamps = std::fopen((prefix + ".stamps").c_str(), "w");
    if (!samples || !stamps) {
        std::fprintf(stderr, "record_sink: cannot write %s.raw or .stamps\n", prefix.c_str());
        return 1;
    }

    std::vector<int16_t> block(blockFrames * 2);
    const double until = wallSeconds() + seconds;
    long long frames = 0;
    int status = 0;
    while (!stopRequested && wallSeconds() < until) {
        if (pa_simple_read(stream, block.data(), block.size() * sizeof(int16_t), &error) < 0) {
            if (stopRequested) break;  // the read was interrupted by the stop
            std::fprintf(stderr, "record_sink: reading stopped: %s\n", pa_strerror(error));
            status = 1;
            break;
        }
        frames += blockFrames;
        // The latency is how long ago the next frame to be read reached the
        // source: the frame just after this block.
        pa_usec_t latency = pa_simple_get_latency(stream, &error);
        double now = wallSeconds();
        if (latency != static_cast<pa_usec_t>(-1))
            std::fprintf(stamps, "%lld %.6f\n", frames, now - static_cast<double>(latency) / 1e6);
        std::fwrite(block.data(), sizeof(int16_t), block.size(), samples);
    }
    pa_simple_free(stream);
    bool written = std::fclose(samples) == 0;
    written = std::fclose(stamps) == 0 && written;
    if (!written) {
        std::fprintf(stderr, "record_sink: cannot finish %s.raw or .stamps\n", prefix.c_str());
        return 1;
    }
    return status;
}
