// The MP3 decoder of the Windows build: the system's ACM MPEG Layer-3 codec
// (msacm32) decodes the frames that audio/mp3_frames finds, and the
// encoder's tag trims the output so that the first sample is the music's
// first and the length is the source's. Output at another rate or in mono
// is converted to stereo at the show's rate. Not supported: free-format
// streams and files whose frames change rate or channels midway (the codec
// is opened for the first frame's format). The music is decoded whole when
// the stream opens: ACM has no seek of its own and the codec's delay would
// have to be trimmed again at every loop, and a three-minute track is 30 MB;
// the stream then plays it from memory.
#include <windows.h>
#include <mmsystem.h>
#include <mmreg.h>
#include <msacm.h>

#include <algorithm>
#include <cstring>

#include "audio/mp3_decoder.h"
#include "audio/mp3_frames.h"
#include "audio/music_file.h"
#include "audio/pcm_convert.h"
#include "backends/win32/win32_backend.h"

namespace {

DecodedAudio failed(DecodeFailure failure, std::string reason) {
    DecodedAudio audio;
    audio.failure = failure;
    audio.reason = std::move(reason);
    return audio;
}

// Opens the codec from the frames' format to 16-bit PCM of the same rate
// and channels; null when the system has no codec for it.
HACMSTREAM openCodec(const Mp3Layout& layout) {
    MPEGLAYER3WAVEFORMAT mp3{};
    mp3.wfx.wFormatTag = WAVE_FORMAT_MPEGLAYER3;
    mp3.wfx.nChannels = static_cast<WORD>(layout.channels);
    mp3.wfx.nSamplesPerSec = static_cast<DWORD>(layout.sampleRate);
    mp3.wfx.nAvgBytesPerSec = static_cast<DWORD>(layout.bitRate / 8);
    mp3.wfx.nBlockAlign = 1;
    mp3.wfx.wBitsPerSample = 0;
    mp3.wfx.cbSize = MPEGLAYER3_WFX_EXTRA_BYTES;
    mp3.wID = MPEGLAYER3_ID_MPEG;
    mp3.fdwFlags = MPEGLAYER3_FLAG_PADDING_ISO;
    mp3.nBlockSize = static_cast<WORD>(layout.samplesPerFrame / 8 * layout.bitRate / layout.sampleRate);
    mp3.nFramesPerBlock = 1;
    mp3.nCodecDelay = 0;

    WAVEFORMATEX pcm{};
    pcm.wFormatTag = WAVE_FORMAT_PCM;
    pcm.nChannels = static_cast<WORD>(layout.channels);
    pcm.nSamplesPerSec = static_cast<DWORD>(layout.sampleRate);
    pcm.wBitsPerSample = 16;
    pcm.nBlockAlign = static_cast<WORD>(2 * layout.channels);
    pcm.nAvgBytesPerSec = pcm.nSamplesPerSec * pcm.nBlockAlign;

    HACMSTREAM stream = nullptr;
    if (acmStreamOpen(&stream, nullptr, &mp3.wfx, &pcm, nullptr, 0, 0, 0) != 0) return nullptr;
    return stream;
}

// Feeds the frames in chunks and collects every sample the codec gives,
// the last ones included (the final chunk is marked as the end).
bool decodeFrames(HACMSTREAM codec, const unsigned char* data, size_t size, std::vector<int16_t>& out) {
    constexpr DWORD chunkBytes = 32768;
    DWORD outputBytes = 0;
    if (acmStreamSize(codec, chunkBytes, &outputBytes, ACM_STREAMSIZEF_SOURCE) != 0 || outputBytes == 0)
        return false;
    std::vector<unsigned char> input(chunkBytes);
    std::vector<unsigned char> output(outputBytes);
    ACMSTREAMHEADER header{};
    header.cbStruct = sizeof header;
    header.pbSrc = input.data();
    header.cbSrcLength = chunkBytes;
    header.pbDst = output.data();
    header.cbDstLength = outputBytes;
    if (acmStreamPrepareHeader(codec, &header, 0) != 0) return false;

    size_t offset = 0;
    DWORD flags = ACM_STREAMCONVERTF_START;
    // Every pass takes some input or gives some output; a codec that does
    // neither twice running has nothing more to give.
    int idlePasses = 0;
    while (idlePasses < 2) {
        const size_t count = std::min<size_t>(chunkBytes, size - offset);
        std::memcpy(input.data(), data + offset, count);
        header.cbSrcLength = static_cast<DWORD>(count);
        const bool last = offset + count == size;
        flags |= last ? ACM_STREAMCONVERTF_END : ACM_STREAMCONVERTF_BLOCKALIGN;
        if (acmStreamConvert(codec, &header, flags) != 0) break;
        flags = 0;
        const auto* pcm = reinterpret_cast<const int16_t*>(output.data());
        out.insert(out.end(), pcm, pcm + header.cbDstLengthUsed / sizeof(int16_t));
        offset += header.cbSrcLengthUsed;
        idlePasses = header.cbSrcLengthUsed == 0 && header.cbDstLengthUsed == 0 ? idlePasses + 1 : 0;
        if (last && header.cbSrcLengthUsed == count && header.cbDstLengthUsed == 0) break;
    }
    header.cbSrcLength = chunkBytes;
    acmStreamUnprepareHeader(codec, &header, 0);
    return true;
}

DecodedAudio decodeBytes(const std::vector<unsigned char>& bytes, int rate) {
    Mp3Layout layout;
    if (!findMp3Layout(bytes, layout)) return failed(DecodeFailure::NoAudio, "no MP3 audio found");
    HACMSTREAM codec = openCodec(layout);
    if (!codec) return failed(DecodeFailure::NoAudio, "the system has no MP3 codec");
    std::vector<int16_t> decoded;
    bool converted = decodeFrames(codec, bytes.data() + layout.audioBegin, layout.audioEnd - layout.audioBegin, decoded);
    acmStreamClose(codec, 0);
    if (!converted) return failed(DecodeFailure::NoAudio, "the MP3 codec could not start");

    const int64_t decodedFrames = static_cast<int64_t>(decoded.size()) / layout.channels;
    const Mp3Trim trim = mp3Trim(layout, decodedFrames);
    std::vector<int16_t> music(decoded.begin() + trim.first * layout.channels,
                               decoded.begin() + (trim.first + trim.count) * layout.channels);
    decoded = {};

    DecodedAudio audio;
    audio.samples = toStereoAtRate(std::move(music), layout.channels, layout.sampleRate, rate);
    const size_t maxSamples = static_cast<size_t>(rate) * 60 * maxDecodedMinutes * 2;
    if (audio.samples.size() > maxSamples) audio.samples.resize(maxSamples);
    if (audio.samples.empty()) return failed(DecodeFailure::NoAudio, "no MP3 audio found");
    return audio;
}

DecodedAudio decodeMemory(const uint8_t* data, size_t size, int rate) {
    return decodeBytes(std::vector<unsigned char>(data, data + size), rate);
}

DecodedAudio decodeFile(const char* path, int rate) {
    std::vector<unsigned char> bytes;
    if (std::string reason = readMusicFile(path, bytes); !reason.empty())
        return failed(DecodeFailure::Unreadable, reason);
    return decodeBytes(bytes, rate);
}

OpenedMusic openWholeStream(const char* path, int rate, bool loop) {
    DecodedAudio audio = decodeFile(path, rate);
    OpenedMusic opened;
    opened.failure = audio.failure;
    opened.reason = std::move(audio.reason);
    if (audio.failure == DecodeFailure::None) opened.source = memoryPcmSource(std::move(audio.samples), loop);
    return opened;
}

} // namespace

const Mp3Decoder acmMp3Decoder{openWholeStream, decodeFile, decodeMemory};
