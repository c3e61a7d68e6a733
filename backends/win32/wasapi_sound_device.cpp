// The sound device of the Windows build where the system has WASAPI (Vista
// on, and Wine): the default render endpoint in shared mode, 16-bit stereo
// at the mixer's rate (the system converts when its mix format differs),
// fed from a thread of its own each time the device signals room.
//
// Does: tells the mixer how many written frames are not yet heard from the
// audio clock (IAudioClock), which counts the frames the device has played,
// not the buffers it has taken back as waveOut's do; under Wine the latter
// run a whole queue ahead of the sound. A stop drops what the device holds
// at once (IAudioClient::Stop and Reset); a play starts it again.
//
// Under Wine the clock counts the frames handed to PulseAudio, not those
// heard; what the server still holds past that point is not known, and
// IAudioClient::GetStreamLatency (20 ms there) is not added for it. Against
// a recording of the server's sink the show's position, without it, was
// +12, -18, +45, -21, -18 and +19 ms off the sound over six runs (mean +3),
// and -29 ms with it: the server's share varies more from run to run than
// it weighs on average, so adding it would only move the mean behind.
// Does not: choose a device, follow a change of the default device, or use
// exclusive mode; where any step fails the opener returns null and the
// program falls back on waveOut (win32_sound_device.cpp).
// Depends on: ole32 (COM), the MMDevice and audio client interfaces, kernel32
// (events); the StreamMixer.
#include <windows.h>
#include <mmdeviceapi.h>
#include <audioclient.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <future>
#include <mutex>
#include <thread>

#include "audio/sound_device.h"
#include "audio/stream_mixer.h"
#include "backends/win32/wasapi_position.h"
#include "backends/win32/win32_backend.h"

namespace {

constexpr int bytesPerFrame = 4;  // 16-bit stereo
// 50 ms of room, in 100 ns units: enough on a loaded machine, and the
// position follows the clock whatever the size.
constexpr REFERENCE_TIME bufferDuration = 500000;

template <typename T>
void release(T*& object) {
    if (object) object->Release();
    object = nullptr;
}

} // namespace

class WasapiDevice final : public SoundDevice {
public:
    explicit WasapiDevice(StreamMixer& streams) : mixer(streams) {}
    ~WasapiDevice() override;
    void halt() override;
    void resume() override;

    bool open();

private:
    void run(std::promise<bool>& opened);
    bool setUp();
    void tearDown();
    void write();
    void start();
    int64_t framesWaiting();

    StreamMixer& mixer;
    HANDLE room = nullptr;  // signalled by the device when it wants sound
    std::atomic<bool> stopping{false};
    std::thread feeder;

    // Made and released on the feeder's thread, which holds COM (multi-
    // threaded, so halt and resume may call them from the program's thread).
    IMMDeviceEnumerator* enumerator = nullptr;
    IMMDevice* endpoint = nullptr;
    IAudioClient* client = nullptr;
    IAudioRenderClient* render = nullptr;
    IAudioClock* clock = nullptr;
    UINT32 bufferFrames = 0;
    UINT64 clockFrequency = 0;
    UINT64 lastPosition = 0;
    bool started = false;  // since the last reset
    std::chrono::steady_clock::time_point startedAt;

    // A stop (the program's thread) and a write (the feeder's) each change
    // the device and the count of frames written together.
    std::mutex deviceMutex;
    WasapiQueue queue;
    bool halted = false;
};

bool WasapiDevice::open() {
    room = CreateEventA(nullptr, FALSE, FALSE, nullptr);
    if (!room) return false;
    std::promise<bool> opened;
    std::future<bool> result = opened.get_future();
    feeder = std::thread([this, &opened] { run(opened); });
    // Opening a device takes milliseconds; one that takes seconds is no use.
    if (result.wait_for(std::chrono::seconds(5)) != std::future_status::ready) {
        stopping = true;
        feeder.join();  // the promise is set before the thread ends
        return false;
    }
    return result.get();
}

void WasapiDevice::run(std::promise<bool>& opened) {
    const HRESULT com = CoInitializeEx(nullptr, COINIT_MULTITHREADED);
    const bool ok = SUCCEEDED(com) && setUp();
    opened.set_value(ok);  // `opened` is gone after this
    while (ok && !stopping) {
        // Bounded, so that a device that stops signalling cannot hold the
        // thread past the device's closing.
        WaitForSingleObject(room, 100);
        if (stopping) break;
        std::lock_guard lock(deviceMutex);
        if (!halted) write();
    }
    tearDown();
    if (SUCCEEDED(com)) CoUninitialize();
}

bool WasapiDevice::setUp() {
    if (FAILED(CoCreateInstance(__uuidof(MMDeviceEnumerator), nullptr, CLSCTX_ALL, __uuidof(IMMDeviceEnumerator),
                                reinterpret_cast<void**>(&enumerator))))
        return false;
    if (FAILED(enumerator->GetDefaultAudioEndpoint(eRender, eConsole, &endpoint))) return false;
    if (FAILED(endpoint->Activate(__uuidof(IAudioClient), CLSCTX_ALL, nullptr, reinterpret_cast<void**>(&client))))
        return false;

    WAVEFORMATEX format = pcmStereoFormat(mixer.rate());
    DWORD flags = AUDCLNT_STREAMFLAGS_EVENTCALLBACK;
    WAVEFORMATEX* closest = nullptr;
    // Shared mode plays the mix format only; the system converts ours when
    // it differs.
    if (client->IsFormatSupported(AUDCLNT_SHAREMODE_SHARED, &format, &closest) != S_OK)
        flags |= AUDCLNT_STREAMFLAGS_AUTOCONVERTPCM | AUDCLNT_STREAMFLAGS_SRC_DEFAULT_QUALITY;
    CoTaskMemFree(closest);
    if (FAILED(client->Initialize(AUDCLNT_SHAREMODE_SHARED, flags, bufferDuration, 0, &format, nullptr))) return false;
    if (FAILED(client->SetEventHandle(room))) return false;
    if (FAILED(client->GetBufferSize(&bufferFrames)) || bufferFrames == 0) return false;
    if (FAILED(client->GetService(__uuidof(IAudioRenderClient), reinterpret_cast<void**>(&render)))) return false;
    if (FAILED(client->GetService(__uuidof(IAudioClock), reinterpret_cast<void**>(&clock)))) return false;
    if (FAILED(clock->GetFrequency(&clockFrequency)) || clockFrequency == 0) return false;


    // The device starts playing what the mixer has, silence until a play,
    // as the waveOut device does.
    std::lock_guard lock(deviceMutex);
    write();
    start();
    return started;
}

void WasapiDevice::tearDown() {
    if (client) client->Stop();
    release(clock);
    release(render);
    release(client);
    release(endpoint);
    release(enumerator);
}

int64_t WasapiDevice::framesWaiting() {
    UINT64 position = 0;
    // A clock that cannot tell stands still: the queue then only grows,
    // which keeps the position behind the sound rather than ahead.
    if (FAILED(clock->GetPosition(&position, nullptr))) position = lastPosition;
    lastPosition = position;
    const double sinceStart = std::chrono::duration<double>(std::chrono::steady_clock::now() - startedAt).count();
    return queue.framesWaiting(clockFrames(position, clockFrequency, mixer.rate()),
                               started ? static_cast<int64_t>(sinceStart * mixer.rate()) : 0);
}

// Called with deviceMutex held: fills all the room the device has.
void WasapiDevice::write() {
    UINT32 padding = 0;
    if (FAILED(client->GetCurrentPadding(&padding)) || padding >= bufferFrames) return;
    const UINT32 frames = bufferFrames - padding;
    BYTE* data = nullptr;
    if (FAILED(render->GetBuffer(frames, &data))) return;
    std::memset(data, 0, static_cast<size_t>(frames) * bytesPerFrame);
    mixer.fill(reinterpret_cast<int16_t*>(data), static_cast<int>(frames), framesWaiting());
    if (SUCCEEDED(render->ReleaseBuffer(frames, 0))) queue.wrote(frames);
}

// Reset drops what the device holds and sets its clock back to 0; the count
// of frames written starts again with it.
void WasapiDevice::halt() {
    std::lock_guard lock(deviceMutex);
    halted = true;
    client->Stop();
    client->Reset();
    queue.reset();
    lastPosition = 0;
    started = false;
}

// The device's buffer is filled before it starts, so that the first period
// is the sound and not an underrun.
void WasapiDevice::resume() {
    std::lock_guard lock(deviceMutex);
    if (!halted) return;
    halted = false;
    write();
    start();
}

// Called with deviceMutex held.
void WasapiDevice::start() {
    started = SUCCEEDED(client->Start());
    startedAt = std::chrono::steady_clock::now();
}

WasapiDevice::~WasapiDevice() {
    stopping = true;
    if (room) SetEvent(room);
    if (feeder.joinable()) feeder.join();
    if (room) CloseHandle(room);
}

std::unique_ptr<SoundDevice> openWasapiDevice(StreamMixer& mixer) {
    auto device = std::make_unique<WasapiDevice>(mixer);
    if (!device->open()) return nullptr;
    return device;
}
