// SDL sound backend: the music's output device.
//
// Does: one callback device playing 16-bit stereo at the mixer's rate, fed
// from the StreamMixer on SDL's audio thread; picks the first driver whose
// sound server or card is present (PipeWire, PulseAudio, ALSA), or the one
// named in SDL_AUDIODRIVER.
// Stopping the last stream closes the device, which drops what it still
// holds, and playing opens it again.
// Does not: choosing a device, volume of its own, recording, or SDL's dummy
// driver (it keeps no real time): without a usable output the show is
// silent.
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
    // While the callback fills one buffer the device still holds about
    // two that the listener has not heard yet.
    queuedFrames = 2 * static_cast<int64_t>(obtained.samples);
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
