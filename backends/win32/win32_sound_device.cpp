// The fallback sound device of the Windows build, where WASAPI cannot open
// (wasapi_sound_device.cpp): waveOut on the default output (the wave
// mapper), fed from a thread of its own that refills each buffer the device
// hands back. waveOut is in every Windows since 95 and in Wine.
//
// Does: four buffers of 1024 frames in turn; before each refill, the frames
// written and not yet heard go to the mixer, which places the heard
// position by them. They come from the device's own position
// (waveOutGetPosition, in samples, else in bytes), unfolded across the
// counter's 32-bit wrap and counted from 0 again after each reset, against
// this file's count of the frames written since then. Where that position
// is not a playing position (Wine's counts the frames copied into its mixing
// buffer, a whole queue ahead of the sound) or the device cannot tell, the
// buffers not yet handed back are the queue (wave_out_position.h says how
// the two are told apart). A stop drops the queued buffers at once
// (waveOutReset).
// Does not: choose a device, or play formats other than 16-bit stereo.
// Depends on: winmm (waveOut), kernel32 (events); the StreamMixer.
#include <windows.h>
#include <mmsystem.h>

#include <array>
#include <atomic>
#include <cstring>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "audio/sound_device.h"
#include "audio/stream_mixer.h"
#include "backends/win32/wave_out_position.h"
#include "backends/win32/win32_backend.h"

namespace {

// About 23 ms each at 44100 Hz; four of them keep the device busy on a
// loaded machine while the position follows the sound closely.
constexpr int bufferFrames = 1024;
constexpr int bufferCount = 4;
constexpr int bytesPerFrame = 4;  // 16-bit stereo

} // namespace

class WaveOutDevice final : public SoundDevice {
public:
    explicit WaveOutDevice(StreamMixer& streams) : mixer(streams) {}
    ~WaveOutDevice() override;
    void halt() override;
    void resume() override {}

    bool open();

private:
    void feed();
    void refill(int index);
    std::optional<PositionReading> readPosition();
    int64_t framesHeld() const;
    bool handedBack(int index) const;

    StreamMixer& mixer;
    HWAVEOUT device = nullptr;
    HANDLE bufferDone = nullptr;  // signalled by the device after each buffer
    std::array<WAVEHDR, bufferCount> headers{};
    std::array<std::vector<int16_t>, bufferCount> buffers;
    std::array<bool, bufferCount> inDevice{};  // written since the last reset
    std::atomic<bool> stopping{false};
    std::thread feeder;

    // A reset (halt, from the program's thread) and a refill (the feeder's)
    // each change the device and the queue's counts together.
    std::mutex deviceMutex;
    WaveOutQueue queue{bufferFrames, bytesPerFrame};
};

bool WaveOutDevice::open() {
    bufferDone = CreateEventA(nullptr, FALSE, FALSE, nullptr);
    if (!bufferDone) return false;
    WAVEFORMATEX format = pcmStereoFormat(mixer.rate());
    if (waveOutOpen(&device, WAVE_MAPPER, &format, reinterpret_cast<DWORD_PTR>(bufferDone), 0,
                    CALLBACK_EVENT) != MMSYSERR_NOERROR) {
        device = nullptr;
        return false;
    }
    for (int i = 0; i < bufferCount; ++i) {
        buffers[i].assign(bufferFrames * 2, 0);
        WAVEHDR& header = headers[i];
        header.lpData = reinterpret_cast<LPSTR>(buffers[i].data());
        header.dwBufferLength = bufferFrames * bytesPerFrame;
        if (waveOutPrepareHeader(device, &header, sizeof header) != MMSYSERR_NOERROR) return false;
    }
    {
        // The device starts with every buffer queued, each behind the ones before.
        std::lock_guard lock(deviceMutex);
        for (int i = 0; i < bufferCount; ++i) refill(i);
    }
    feeder = std::thread([this] { feed(); });
    return true;
}

// The device's position in samples, else in bytes; none when it answers
// in neither.
std::optional<PositionReading> WaveOutDevice::readPosition() {
    MMTIME time{};
    time.wType = TIME_SAMPLES;
    if (waveOutGetPosition(device, &time, sizeof time) != MMSYSERR_NOERROR) return std::nullopt;
    if (time.wType == TIME_SAMPLES) return PositionReading{PositionUnit::Samples, time.u.sample};
    if (time.wType != TIME_BYTES) {
        time = MMTIME{};
        time.wType = TIME_BYTES;
        if (waveOutGetPosition(device, &time, sizeof time) != MMSYSERR_NOERROR || time.wType != TIME_BYTES)
            return std::nullopt;
    }
    return PositionReading{PositionUnit::Bytes, time.u.cb};
}

bool WaveOutDevice::handedBack(int index) const { return !inDevice[index] || (headers[index].dwFlags & WHDR_DONE); }

int64_t WaveOutDevice::framesHeld() const {
    int64_t held = 0;
    for (int i = 0; i < bufferCount; ++i)
        if (!handedBack(i)) held += bufferFrames;
    return held;
}

// Called with deviceMutex held. The position is read before the buffers are
// looked at: a buffer that the device hands back in between then counts as
// handed back, which keeps a true playing position within one buffer of
// the ones handed back.
void WaveOutDevice::refill(int index) {
    const std::optional<PositionReading> position = readPosition();
    const int64_t queued = queue.framesWaiting(position, framesHeld());
    WAVEHDR& header = headers[index];
    std::memset(header.lpData, 0, header.dwBufferLength);
    mixer.fill(reinterpret_cast<int16_t*>(header.lpData), bufferFrames, queued);
    header.dwFlags &= ~WHDR_DONE;
    // One that the device refuses stays handed back and is tried again on
    // the next pass.
    inDevice[index] = waveOutWrite(device, &header, sizeof header) == MMSYSERR_NOERROR;
    if (inDevice[index]) queue.wrote(bufferFrames);
}

void WaveOutDevice::feed() {
    while (!stopping) {
        // Bounded, so that a device that stops signalling cannot hold the
        // thread past the device's closing.
        WaitForSingleObject(bufferDone, 100);
        if (stopping) break;
        std::lock_guard lock(deviceMutex);
        for (int i = 0; i < bufferCount; ++i)
            if (handedBack(i)) refill(i);
    }
}

WaveOutDevice::~WaveOutDevice() {
    stopping = true;
    if (bufferDone) SetEvent(bufferDone);
    if (feeder.joinable()) feeder.join();
    if (device) {
        waveOutReset(device);  // every buffer comes back done
        for (WAVEHDR& header : headers)
            if (header.dwFlags & WHDR_PREPARED) waveOutUnprepareHeader(device, &header, sizeof header);
        waveOutClose(device);
    }
    if (bufferDone) CloseHandle(bufferDone);
}

std::unique_ptr<SoundDevice> openWaveOutDevice(StreamMixer& mixer) {
    auto device = std::make_unique<WaveOutDevice>(mixer);
    if (!device->open()) return nullptr;
    return device;
}

// waveOutReset drops the queued buffers at once, hands them back done and
// sets the device's position to 0; the counts start again with it. The
// feeder refills the buffers with what plays now, silence after a stop.
void WaveOutDevice::halt() {
    std::lock_guard lock(deviceMutex);
    waveOutReset(device);
    inDevice.fill(false);
    queue.reset();
}
