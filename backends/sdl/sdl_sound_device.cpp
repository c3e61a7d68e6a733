// SDL sound backend: the music's output when no sound server answers on
// the PulseAudio protocol (pulse_sound_device.cpp).
//
// Does: one callback device playing 16-bit stereo at the mixer's rate, fed
// from the StreamMixer on SDL's audio thread; picks the first driver whose
// sound server or card is present (PipeWire, PulseAudio, ALSA), or the one
// named in SDL_AUDIODRIVER.
// Stopping the last stream closes the device, which drops what it still
// holds, and playing opens it again.
// Does not: choosing a device, volume of its own, recording, or SDL's dummy
// driver (it keeps no real time): without a usable output the show is
// silent. Nor does it learn what the driver holds: the heard position
// rests on a fixed estimate per driver, blind to a slow sink (a Bluetooth
// headset's 150-250 ms).
// Depends on: SDL2 (audio) and a sound server or an ALSA card.
#include "audio/sound_device.h"

#include <SDL.h>

#include <cctype>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "audio/stream_mixer.h"
#include "backends/sdl/sdl_backend.h"

namespace {

// About 23 ms at 44100 Hz: short enough for the position to follow the
// sound closely, long enough not to starve on a busy machine.
constexpr int bufferFrames = 1024;

bool fileExists(const std::string& path) {
    std::error_code error;
    return std::filesystem::exists(path, error);
}

bool soundServerSocket(const char* name) {
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    return runtime && *runtime && fileExists(std::string(runtime) + "/" + name);
}

bool alsaCardPresent() {
    // Lists " 0 [PCH            ]: ..." per card, or "--- no soundcards ---".
    std::ifstream cards("/proc/asound/cards");
    std::string line;
    while (std::getline(cards, line)) {
        size_t first = line.find_first_not_of(' ');
        if (first != std::string::npos && std::isdigit(static_cast<unsigned char>(line[first])))
            return true;
    }
    return false;
}

// The SDL drivers worth trying, best first. Probing a back-end without its
// server or card makes it (ALSA above all) print lines of noise, so only
// the back-ends whose server or card is visible are tried. A driver the
// user names in SDL_AUDIODRIVER is taken as it is, except SDL's dummy
// driver, which keeps no real time.
std::vector<const char*> candidateDrivers() {
    if (const char* chosen = std::getenv("SDL_AUDIODRIVER"); chosen && *chosen) {
        if (SDL_strcasecmp(chosen, "dummy") == 0) return {};
        return {nullptr};
    }
    std::vector<const char*> drivers;
    if (soundServerSocket("pipewire-0")) drivers.push_back("pipewire");
    const char* pulseServer = std::getenv("PULSE_SERVER");
    if ((pulseServer && *pulseServer) || soundServerSocket("pulse/native"))
        drivers.push_back("pulseaudio");
    if (alsaCardPresent()) drivers.push_back("alsa");
    return drivers;
}

// What the driver still holds, not yet heard, when SDL calls back for a
// buffer: SDL offers no way to ask, so these were measured, as how far the
// position ran behind the sound reaching a null sink with two buffers
// assumed (tests/test_pulse_output.cpp, SDL 2.26):
//  - "pulseaudio": 32 ms behind on PulseAudio 16.1, 26 ms on PipeWire
//    0.3.65 through pipewire-pulse, so 14.5 and 20 ms held: the server
//    keeps a buffer's worth in all, splitting it between the stream and
//    the sink; 17 ms taken.
//  - "pipewire": 43 ms behind, so 3 ms held: the callback runs in the
//    graph's own cycle, whose sound goes out at once.
//  - "alsa" and the rest: two buffers, the two periods SDL asks of the
//    card, one playing and one written. Not measured: no card here.
int64_t framesQueuedAtCallback(const char* driver, int bufferSamples, int rate) {
    auto milliseconds = [rate](int ms) { return static_cast<int64_t>(rate) * ms / 1000; };
    if (driver && SDL_strcmp(driver, "pulseaudio") == 0) return milliseconds(17);
    if (driver && SDL_strcmp(driver, "pipewire") == 0) return milliseconds(3);
    return 2 * static_cast<int64_t>(bufferSamples);
}

} // namespace

class SdlSoundDevice final : public SoundDevice {
public:
    explicit SdlSoundDevice(StreamMixer& streams) : mixer(streams) {}
    ~SdlSoundDevice() override;
    void halt() override;
    void resume() override;

    bool open();

private:
    static void callback(void* self, uint8_t* stream, int length);

    StreamMixer& mixer;
    int64_t queuedFrames = 0; // set before the device first calls back
    uint32_t device = 0;      // 0 while halted
};

// Opens the device on the audio driver already started and sets it playing.
bool SdlSoundDevice::open() {
    SDL_AudioSpec wanted{};
    wanted.freq = mixer.rate();
    wanted.format = AUDIO_S16SYS;
    wanted.channels = 2;
    wanted.samples = bufferFrames;
    wanted.callback = &SdlSoundDevice::callback;
    wanted.userdata = this;
    SDL_AudioSpec obtained{};
    // No changes allowed: SDL converts to the device's own format.
    device = SDL_OpenAudioDevice(nullptr, 0, &wanted, &obtained, 0);
    if (device == 0) return false;
    queuedFrames = framesQueuedAtCallback(SDL_GetCurrentAudioDriver(), obtained.samples, obtained.freq);
    SDL_PauseAudioDevice(device, 0);
    return true;
}

std::unique_ptr<SoundDevice> openSdlSoundDevice(StreamMixer& mixer) {
    for (const char* driver : candidateDrivers()) {
        if (driver) SDL_SetHint(SDL_HINT_AUDIODRIVER, driver);
        bool started = SDL_InitSubSystem(SDL_INIT_AUDIO) == 0;
        if (driver) SDL_ResetHint(SDL_HINT_AUDIODRIVER);
        if (!started) continue;

        auto device = std::make_unique<SdlSoundDevice>(mixer);
        if (!device->open()) {
            SDL_QuitSubSystem(SDL_INIT_AUDIO);
            continue;
        }
        return device;
    }
    return nullptr;
}

SdlSoundDevice::~SdlSoundDevice() {
    halt();
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

// SDL 2 has no call that empties a callback device's queue; closing the
// device is the one way to drop it (the PulseAudio and PipeWire drivers
// discard what the server still holds; ALSA's lets its last period play).
void SdlSoundDevice::halt() {
    if (device == 0) return;
    SDL_CloseAudioDevice(device);
    device = 0;
}

// Should the device not open again, the show goes on without sound and its
// position waits where it stopped.
void SdlSoundDevice::resume() {
    if (device == 0) open();
}

void SdlSoundDevice::callback(void* self, uint8_t* stream, int length) {
    auto* sound = static_cast<SdlSoundDevice*>(self);
    std::memset(stream, 0, static_cast<size_t>(length));
    sound->mixer.fill(reinterpret_cast<int16_t*>(stream), length / 4, sound->queuedFrames);
}
