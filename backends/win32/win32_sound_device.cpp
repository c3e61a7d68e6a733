// The sound device of the Windows build: waveOut on the default output
// (the wave mapper), fed from a thread of its own that refills each buffer
// the device has played. waveOut is in every Windows since 95 and in Wine,
// and its buffer-done events are all the heard position needs; WASAPI would
// give lower latency, which the show does not need. Not supported: choosing
// a device, and formats other than 16-bit stereo. A stop drops the queued
// buffers at once (waveOutReset).
#include <windows.h>
#include <mmsystem.h>

#include <array>
#include <atomic>
#include <cstring>
#include <thread>
#include <vector>

#include "audio/sound_device.h"
#include "audio/stream_mixer.h"
#include "backends/win32/win32_backend.h"

namespace {

// About 23 ms each at 44100 Hz; four of them keep the device busy on a
// loaded machine while the position follows the sound closely.
constexpr int bufferFrames = 1024;
constexpr int bufferCount = 4;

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
    void refill(WAVEHDR& header, int64_t queuedFrames);

    StreamMixer& mixer;
    HWAVEOUT device = nullptr;
    HANDLE bufferDone = nullptr;  // signalled by the device after each buffer
    std::array<WAVEHDR, bufferCount> headers{};
    std::array<std::vector<int16_t>, bufferCount> buffers;
    std::atomic<bool> stopping{false};
    std::thread feeder;
};

bool WaveOutDevice::open() {
    bufferDone = CreateEventA(nullptr, FALSE, FALSE, nullptr);
    if (!bufferDone) return false;
    WAVEFORMATEX format{};
    format.wFormatTag = WAVE_FORMAT_PCM;
    format.nChannels = 2;
    format.nSamplesPerSec = static_cast<DWORD>(mixer.rate());
    format.wBitsPerSample = 16;
    format.nBlockAlign = 4;
    format.nAvgBytesPerSec = format.nSamplesPerSec * 4;
    if (waveOutOpen(&device, WAVE_MAPPER, &format, reinterpret_cast<DWORD_PTR>(bufferDone), 0,
                    CALLBACK_EVENT) != MMSYSERR_NOERROR) {
        device = nullptr;
        return false;
    }
    for (int i = 0; i < bufferCount; ++i) {
        buffers[i].assign(bufferFrames * 2, 0);
        WAVEHDR& header = headers[i];
        header.lpData = reinterpret_cast<LPSTR>(buffers[i].data());
        header.dwBufferLength = bufferFrames * 4;
        if (waveOutPrepareHeader(device, &header, sizeof header) != MMSYSERR_NOERROR) return false;
    }
    // The device starts with every buffer queued, each behind the ones before.
    for (int i = 0; i < bufferCount; ++i) refill(headers[i], int64_t{i} * bufferFrames);
    feeder = std::thread([this] { feed(); });
    return true;
}

void WaveOutDevice::refill(WAVEHDR& header, int64_t queuedFrames) {
    std::memset(header.lpData, 0, header.dwBufferLength);
    mixer.fill(reinterpret_cast<int16_t*>(header.lpData), bufferFrames, queuedFrames);
    header.dwFlags &= ~WHDR_DONE;
    waveOutWrite(device, &header, sizeof header);
}

void WaveOutDevice::feed() {
    while (!stopping) {
        // Bounded, so that a device that stops signalling cannot hold the
        // thread past the device's closing.
        WaitForSingleObject(bufferDone, 100);
        if (stopping) break;
        int waiting = 0;
        for (const WAVEHDR& header : headers)
            if (!(header.dwFlags & WHDR_DONE)) ++waiting;
        for (WAVEHDR& header : headers) {
            if (!(header.dwFlags & WHDR_DONE)) continue;
            refill(header, int64_t{waiting} * bufferFrames);
            ++waiting;
        }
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

// waveOutReset drops the queued buffers at once and hands them back done;
// the feeder refills them with what plays now, silence after a stop.
void WaveOutDevice::halt() { waveOutReset(device); }
