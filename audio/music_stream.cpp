#include "audio/music_stream.h"

#include <atomic>
#include <chrono>
#include <cstdio>
#include <memory>
#include <string>

#include "audio/mp3_decoder.h"
#include "audio/sound_device.h"
#include "audio/stream_mixer.h"

namespace {

double steadySeconds() {
    using namespace std::chrono;
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}

std::atomic<MusicClock> replacedClock{nullptr};

double playbackSeconds() {
    MusicClock clock = replacedClock.load();
    return clock ? clock() : steadySeconds();
}

// The output lives until process exit unless a test closes it: the device's
// thread may still call into the mixer while static objects are destroyed,
// so neither is ever destroyed by exit.
struct Output {
    std::unique_ptr<StreamMixer> mixer;
    std::unique_ptr<SoundDevice> device; // null: the silent output
};
Output* output = nullptr;

bool validFrequency(int frequency) { return frequency >= 8000 && frequency <= 192000; }

bool openOutput(int frequency, bool allowDevice) {
    if (output) return true;
    if (!validFrequency(frequency)) return false;
    auto opened = std::make_unique<Output>();
    if (allowDevice) {
        opened->mixer = std::make_unique<StreamMixer>(frequency, &playbackSeconds, false);
        opened->device = openSoundDevice(*opened->mixer);
    }
    if (!opened->device) {
        // Without a card the show keeps its pace on the monotonic clock.
        if (allowDevice) std::fprintf(stderr, "cinderveil: no audio output; playing silently\n");
        opened->mixer = std::make_unique<StreamMixer>(frequency, &playbackSeconds, true);
    }
    output = opened.release();
    return true;
}

StreamMixer* mixer() { return output ? output->mixer.get() : nullptr; }

} // namespace

bool musicOpenOutput(int frequency) { return openOutput(frequency, true); }

bool musicOpenSilentOutput(int frequency) { return openOutput(frequency, false); }

void musicCloseOutput() {
    if (!output) return;
    output->device.reset(); // the callback has returned for good
    delete output;
    output = nullptr;
}

void musicReplaceClock(MusicClock clock) { replacedClock = clock; }

MusicHandle musicCreateStream(const char* path, bool loop) {
    StreamMixer* streams = mixer();
    if (!streams || !path) return 0;
    OpenedMusic music = openMp3Stream(path, streams->rate(), loop);
    switch (music.failure) {
    case DecodeFailure::None:
        break;
    case DecodeFailure::Unreadable:
        std::fprintf(stderr, "cinderveil: cannot read %s (%s); the show runs silent\n", path,
                     music.reason.c_str());
        return 0;
    case DecodeFailure::NoAudio:
        std::fprintf(stderr, "cinderveil: %s holds no playable MP3 audio; the show runs silent\n",
                     path);
        return 0;
    case DecodeFailure::Failed:
        std::fprintf(stderr, "cinderveil: decoding %s failed (%s); the show runs silent\n", path,
                     music.reason.c_str());
        return 0;
    }
    return streams->add(std::move(music.source));
}

int64_t musicLengthBytes(MusicHandle stream) {
    StreamMixer* streams = mixer();
    int64_t frames = streams ? streams->lengthFrames(stream) : -1;
    return frames < 0 ? -1 : frames * 4;
}

double musicBytesToSeconds(MusicHandle stream, int64_t bytes) {
    StreamMixer* streams = mixer();
    if (!streams || streams->lengthFrames(stream) < 0) return -1.0;
    return static_cast<double>(bytes) / (4.0 * streams->rate());
}

void musicSetVolume(float volume) {
    if (StreamMixer* streams = mixer()) streams->setVolume(volume);
}

bool musicPlay(MusicHandle stream) {
    StreamMixer* streams = mixer();
    if (!streams || !streams->play(stream)) return false;
    if (output->device) output->device->resume();
    return true;
}

int64_t musicPositionBytes(MusicHandle stream) {
    StreamMixer* streams = mixer();
    // The show asks for the position every frame: the place to tell, once,
    // that the decoder has stopped and the music has turned to silence.
    if (std::string reason = streams ? streams->takeFailure(stream) : std::string(); !reason.empty())
        std::fprintf(stderr, "cinderveil: the music stopped (%s); the show runs silent\n", reason.c_str());
    int64_t frames = streams ? streams->positionFrames(stream) : -1;
    return frames < 0 ? -1 : frames * 4;
}

bool musicStop(MusicHandle stream) {
    StreamMixer* streams = mixer();
    if (!streams || !streams->stop(stream)) return false;
    // The device would still play the buffers it holds.
    if (output->device && !streams->anyPlaying()) output->device->halt();
    return true;
}

bool musicFree(MusicHandle stream) {
    StreamMixer* streams = mixer();
    return streams && streams->remove(stream);
}
