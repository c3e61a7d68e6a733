// PulseAudio-protocol sound backend: the music's output on the Linux
// desktop's sound server, PulseAudio or PipeWire (through pipewire-pulse).
//
// Does: one playback stream of 16-bit stereo at the mixer's rate on the
// default sink, fed from the StreamMixer on libpulse's own thread when the
// server asks for data. The heard position comes from the server's timing:
// before each buffer the output asks the server where the stream stands, so
// the frames still waiting to be heard count the server's buffer and the
// sink's latency, which for a Bluetooth headset holds the 150-250 ms of its
// link. halt() corks the stream and drops what the server holds; resume()
// uncorks it. Should the server fail or vanish, the output goes on without
// sound, taking the mixer's buffers at the clock's pace, so that the show
// keeps its time.
// Does not: start a server (PA_CONTEXT_NOAUTOSPAWN), choose a sink (the
// server's default; moved to another, the stream's timing follows it),
// reconnect to a server that has gone, or print anything.
// Depends on: libpulse (the asynchronous API with pa_threaded_mainloop) and
// a server speaking its protocol: PULSE_SERVER, or the socket
// $XDG_RUNTIME_DIR/pulse/native.
#include "backends/sdl/pulse_sound_device.h"

#include <pulse/pulseaudio.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "audio/sound_device.h"
#include "audio/stream_mixer.h"

namespace {

constexpr int frameBytes = 4; // 16-bit stereo

// About 60 ms in all between the mixer and the listener. The position is
// measured, not assumed, so a longer buffer costs the show nothing but a
// later start of the sound, and a halt drops it at once; what it buys is
// room for a busy machine. At 30 ms the server granted 22 ms of buffer and
// asked for more every 8-12 ms, leaving 10-15 ms in hand, and a software-
// rendered show on two cores made the sink run dry (gaps of 10-20 ms heard
// in the sync tests while other programs were building).
constexpr pa_usec_t targetLatencyUsec = 60 * PA_USEC_PER_MSEC;

// A server that answers at all answers within milliseconds; one that
// does not must not hold up the show's start.
constexpr pa_usec_t connectTimeoutUsec = 2 * PA_USEC_PER_SEC;

// A server that takes longer to close the stream is not waited for.
constexpr pa_usec_t closeTimeoutUsec = 500 * PA_USEC_PER_MSEC;

// Without a server the output takes the mixer's buffers at this interval.
constexpr pa_usec_t paceIntervalUsec = 10 * PA_USEC_PER_MSEC;

// A server may answer: one is named, or its socket is where it would be.
bool serverInSight() {
    if (const char* server = std::getenv("PULSE_SERVER"); server && *server) return true;
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    if (!runtime || !*runtime) return false;
    std::error_code error;
    return std::filesystem::exists(std::string(runtime) + "/pulse/native", error);
}

double steadySeconds() {
    using namespace std::chrono;
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}

} // namespace

class PulseSoundDevice final : public SoundDevice {
public:
    explicit PulseSoundDevice(StreamMixer& streams) : mixer(streams) {}
    ~PulseSoundDevice() override;
    void halt() override;
    void resume() override;

    bool open();

private:
    bool openStream(pa_usec_t deadline);
    bool waitUntilReady(pa_usec_t deadline);
    void waitUntil(const std::function<bool()>& done, pa_usec_t deadline);
    bool ready() const;
    bool broken() const;

    static void onStateChange(pa_context*, void* self);
    static void onStreamStateChange(pa_stream*, void* self);
    static void onWriteRequest(pa_stream*, size_t, void* self);
    static void onTimingUpdate(pa_stream*, int success, void* self);
    static void onDeadline(pa_mainloop_api*, pa_time_event*, const struct timeval*, void* self);
    static void onPace(pa_mainloop_api*, pa_time_event*, const struct timeval*, void* self);

    void checkForFailure();
    void writeWhatTheServerWants(int64_t queuedFrames);
    std::optional<int64_t> framesNotYetHeard() const;
    int64_t framesNotYetHeardOrGuess() const;
    void startPacing();
    void stopPacing();
    void pace();

    StreamMixer& mixer;
    pa_threaded_mainloop* mainloop = nullptr;
    pa_context* context = nullptr;
    pa_stream* stream = nullptr;
    bool halted = false;
    bool failed = false;           // the server is gone: pacing instead
    bool timingRequested = false;  // a write waits for the server's timing
    bool deadlinePassed = false;
    int64_t targetFrames = 0;      // the stream's buffer as the server set it
    pa_time_event* pacer = nullptr;
    double paceStart = 0.0;
    int64_t pacedFrames = 0;
    std::vector<int16_t> paceBuffer;
};

std::unique_ptr<SoundDevice> openPulseSoundDevice(StreamMixer& mixer) {
    if (!serverInSight()) return nullptr;
    auto device = std::make_unique<PulseSoundDevice>(mixer);
    if (!device->open()) return nullptr;
    return device;
}

// Connects to the server and opens the stream, each wait bounded by one
// deadline; on any failure the destructor undoes what was made.
bool PulseSoundDevice::open() {
    mainloop = pa_threaded_mainloop_new();
    if (!mainloop) return false;
    pa_proplist* properties = pa_proplist_new();
    pa_proplist_sets(properties, PA_PROP_APPLICATION_NAME, "Cinderveil");
    pa_proplist_sets(properties, PA_PROP_MEDIA_ROLE, "music");
    context = pa_context_new_with_proplist(pa_threaded_mainloop_get_api(mainloop), "Cinderveil",
                                           properties);
    pa_proplist_free(properties);
    if (!context) return false;
    pa_context_set_state_callback(context, &PulseSoundDevice::onStateChange, this);

    pa_threaded_mainloop_lock(mainloop);
    pa_usec_t deadline = pa_rtclock_now() + connectTimeoutUsec;
    bool opened = pa_context_connect(context, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) == 0 &&
                  pa_threaded_mainloop_start(mainloop) == 0 && waitUntilReady(deadline) &&
                  openStream(deadline);
    pa_threaded_mainloop_unlock(mainloop);
    return opened;
}

// With the main loop locked: the playback stream on the default sink.
bool PulseSoundDevice::openStream(pa_usec_t deadline) {
    pa_sample_spec format{PA_SAMPLE_S16NE, static_cast<uint32_t>(mixer.rate()), 2};
    stream = pa_stream_new(context, "Cinderveil music", &format, nullptr);
    if (!stream) return false;
    pa_stream_set_state_callback(stream, &PulseSoundDevice::onStreamStateChange, this);
    pa_stream_set_write_callback(stream, &PulseSoundDevice::onWriteRequest, this);
    pa_buffer_attr buffer{};
    buffer.maxlength = static_cast<uint32_t>(-1);
    buffer.tlength = static_cast<uint32_t>(pa_usec_to_bytes(targetLatencyUsec, &format));
    buffer.prebuf = static_cast<uint32_t>(-1); // plays once the buffer is full
    buffer.minreq = static_cast<uint32_t>(-1); // the server's choice
    buffer.fragsize = static_cast<uint32_t>(-1);
    auto flags = static_cast<pa_stream_flags_t>(PA_STREAM_INTERPOLATE_TIMING | PA_STREAM_AUTO_TIMING_UPDATE |
                                                PA_STREAM_ADJUST_LATENCY);
    if (pa_stream_connect_playback(stream, nullptr, &buffer, flags, nullptr, nullptr) < 0 ||
        !waitUntilReady(deadline))
        return false;
    const pa_buffer_attr* granted = pa_stream_get_buffer_attr(stream);
    targetFrames = granted ? granted->tlength / frameBytes : 0;
    return true;
}

// With the main loop locked: waits until the context (and the stream, once
// made) is ready, fails, or the deadline passes.
bool PulseSoundDevice::waitUntilReady(pa_usec_t deadline) {
    waitUntil([this] { return ready() || broken(); }, deadline);
    return ready();
}

// With the main loop locked: waits until `done` holds or the deadline
// passes; every state change wakes the wait.
void PulseSoundDevice::waitUntil(const std::function<bool()>& done, pa_usec_t deadline) {
    deadlinePassed = false;
    pa_time_event* timer = pa_context_rttime_new(context, deadline, &PulseSoundDevice::onDeadline, this);
    while (!done() && !deadlinePassed) pa_threaded_mainloop_wait(mainloop);
    if (timer) pa_threaded_mainloop_get_api(mainloop)->time_free(timer);
}

bool PulseSoundDevice::ready() const {
    if (pa_context_get_state(context) != PA_CONTEXT_READY) return false;
    return !stream || pa_stream_get_state(stream) == PA_STREAM_READY;
}

bool PulseSoundDevice::broken() const {
    if (!PA_CONTEXT_IS_GOOD(pa_context_get_state(context))) return true;
    return stream && !PA_STREAM_IS_GOOD(pa_stream_get_state(stream));
}

// The stream is closed first and its end awaited (a server that has gone
// fails it at once; one that hangs gets closeTimeoutUsec): the server
// answers in order, so by then every timing request has its answer, and
// none is left pending when the context goes (libpulse would never free
// its operation). Stopping the main loop joins its thread, which runs only
// short callbacks.
PulseSoundDevice::~PulseSoundDevice() {
    if (!mainloop) return;
    pa_threaded_mainloop_lock(mainloop);
    halted = true; // the mixer is not called again, nor is the clock taken up
    stopPacing();
    if (stream) {
        pa_stream_set_write_callback(stream, nullptr, nullptr);
        if (pa_stream_get_state(stream) == PA_STREAM_READY && pa_stream_disconnect(stream) == 0)
            waitUntil([this] { return !PA_STREAM_IS_GOOD(pa_stream_get_state(stream)); },
                      pa_rtclock_now() + closeTimeoutUsec);
        pa_stream_set_state_callback(stream, nullptr, nullptr);
        pa_stream_unref(stream);
    }
    if (context) {
        pa_context_set_state_callback(context, nullptr, nullptr);
        pa_context_disconnect(context);
        pa_context_unref(context);
    }
    pa_threaded_mainloop_unlock(mainloop);
    pa_threaded_mainloop_stop(mainloop);
    pa_threaded_mainloop_free(mainloop);
}

// Corking stops the sink taking from the stream and flushing drops what
// the server still holds (the server rewinds the sink's own buffer where
// it can), so the sound stops within a few ms rather than 20 ms later,
// and none of it plays when the stream resumes.
void PulseSoundDevice::halt() {
    pa_threaded_mainloop_lock(mainloop);
    halted = true;
    stopPacing();
    if (!failed && pa_stream_get_state(stream) == PA_STREAM_READY) {
        if (pa_operation* cork = pa_stream_cork(stream, 1, nullptr, nullptr)) pa_operation_unref(cork);
        if (pa_operation* flush = pa_stream_flush(stream, nullptr, nullptr)) pa_operation_unref(flush);
    }
    pa_threaded_mainloop_unlock(mainloop);
}

// The uncorked stream plays once it has a full buffer again.
void PulseSoundDevice::resume() {
    pa_threaded_mainloop_lock(mainloop);
    if (halted) {
        halted = false;
        if (failed) {
            startPacing();
        } else {
            if (pa_operation* uncork = pa_stream_cork(stream, 0, nullptr, nullptr)) pa_operation_unref(uncork);
            // The server asked for the flushed buffer's worth while the
            // stream was halted, and does not ask twice.
            onWriteRequest(stream, 0, this);
        }
    }
    pa_threaded_mainloop_unlock(mainloop);
}

void PulseSoundDevice::onStateChange(pa_context*, void* self) {
    auto* device = static_cast<PulseSoundDevice*>(self);
    device->checkForFailure();
    pa_threaded_mainloop_signal(device->mainloop, 0);
}

void PulseSoundDevice::onStreamStateChange(pa_stream*, void* self) {
    auto* device = static_cast<PulseSoundDevice*>(self);
    device->checkForFailure();
    pa_threaded_mainloop_signal(device->mainloop, 0);
}

void PulseSoundDevice::onDeadline(pa_mainloop_api*, pa_time_event*, const struct timeval*, void* self) {
    auto* device = static_cast<PulseSoundDevice*>(self);
    device->deadlinePassed = true;
    pa_threaded_mainloop_signal(device->mainloop, 0);
}

// Once the stream has played, a server that fails or goes away leaves the
// show on the clock (before that, open() reports the failure).
void PulseSoundDevice::checkForFailure() {
    if (failed || targetFrames == 0 || !broken()) return;
    failed = true;
    if (!halted) startPacing();
}

// The server wants more: first its timing, so that the stamp of this
// buffer counts what waits in the server as of now. (pa_stream_get_latency
// would interpolate from the last update instead, and its interpolation
// runs ahead while the sink has not yet started taking the stream, which
// PulseAudio's null sink may not do for 2 s, then stands still until the
// time catches up.)
void PulseSoundDevice::onWriteRequest(pa_stream* stream, size_t, void* self) {
    auto* device = static_cast<PulseSoundDevice*>(self);
    if (device->halted || device->failed || device->timingRequested) return;
    if (pa_operation* update = pa_stream_update_timing_info(stream, &PulseSoundDevice::onTimingUpdate, self)) {
        device->timingRequested = true;
        pa_operation_unref(update);
    } else {
        device->writeWhatTheServerWants(device->framesNotYetHeardOrGuess());
    }
}

void PulseSoundDevice::onTimingUpdate(pa_stream*, int, void* self) {
    auto* device = static_cast<PulseSoundDevice*>(self);
    device->timingRequested = false;
    if (device->halted || device->failed) return;
    device->writeWhatTheServerWants(device->framesNotYetHeardOrGuess());
}

// Frames written to the stream that the listener has not heard yet: the
// server's write index less its read index, plus what the sink holds (its
// latency, a headset's link included), less what has played since the
// server measured.
std::optional<int64_t> PulseSoundDevice::framesNotYetHeard() const {
    const pa_timing_info* timing = pa_stream_get_timing_info(stream);
    if (!timing || timing->read_index_corrupt || timing->write_index_corrupt) return std::nullopt;
    double rate = mixer.rate();
    double heard = static_cast<double>(timing->read_index) / frameBytes -
                   static_cast<double>(timing->sink_usec) * 1e-6 * rate;
    if (timing->playing) heard += static_cast<double>(pa_timeval_age(&timing->timestamp)) * 1e-6 * rate;
    double written = static_cast<double>(timing->write_index) / frameBytes;
    return static_cast<int64_t>(std::max(0.0, written - heard));
}

// When the server has no timing to give (a failed request), the stream's
// own latency estimate, or else its buffer's length: with
// PA_STREAM_ADJUST_LATENCY the server keeps about that much between the
// writer and the listener.
int64_t PulseSoundDevice::framesNotYetHeardOrGuess() const {
    if (auto frames = framesNotYetHeard()) return *frames;
    pa_usec_t latency = 0;
    int negative = 0;
    if (pa_stream_get_latency(stream, &latency, &negative) == 0)
        return negative ? 0 : static_cast<int64_t>(pa_usec_to_bytes(latency, pa_stream_get_sample_spec(stream)) / frameBytes);
    return targetFrames;
}

void PulseSoundDevice::writeWhatTheServerWants(int64_t queuedFrames) {
    size_t wanted = pa_stream_writable_size(stream);
    while (wanted != static_cast<size_t>(-1) && wanted >= frameBytes) {
        void* data = nullptr;
        size_t bytes = wanted - wanted % frameBytes;
        if (pa_stream_begin_write(stream, &data, &bytes) < 0 || !data) return;
        bytes -= bytes % frameBytes;
        if (bytes == 0) {
            pa_stream_cancel_write(stream);
            return;
        }
        std::memset(data, 0, bytes);
        int frames = static_cast<int>(bytes / frameBytes);
        mixer.fill(static_cast<int16_t*>(data), frames, queuedFrames);
        if (pa_stream_write(stream, data, bytes, nullptr, 0, PA_SEEK_RELATIVE) < 0) return;
        queuedFrames += frames;
        wanted -= bytes;
    }
}

void PulseSoundDevice::startPacing() {
    if (pacer) return;
    paceStart = steadySeconds();
    pacedFrames = 0;
    paceBuffer.assign(static_cast<size_t>(mixer.rate()) / 10 * 2, 0); // 100 ms at most per call
    pacer = pa_context_rttime_new(context, pa_rtclock_now() + paceIntervalUsec, &PulseSoundDevice::onPace, this);
}

void PulseSoundDevice::stopPacing() {
    if (!pacer) return;
    pa_threaded_mainloop_get_api(mainloop)->time_free(pacer);
    pacer = nullptr;
}

void PulseSoundDevice::onPace(pa_mainloop_api*, pa_time_event*, const struct timeval*, void* self) {
    auto* device = static_cast<PulseSoundDevice*>(self);
    device->pace();
    pa_context_rttime_restart(device->context, device->pacer, pa_rtclock_now() + paceIntervalUsec);
}

// The mixer's buffers go nowhere, each taken when it would have played.
void PulseSoundDevice::pace() {
    auto due = static_cast<int64_t>((steadySeconds() - paceStart) * mixer.rate());
    int maxFrames = static_cast<int>(paceBuffer.size() / 2);
    while (pacedFrames < due) {
        int frames = static_cast<int>(std::min<int64_t>(due - pacedFrames, maxFrames));
        std::fill(paceBuffer.begin(), paceBuffer.end(), int16_t{0});
        mixer.fill(paceBuffer.data(), frames, 0);
        pacedFrames += frames;
    }
}
