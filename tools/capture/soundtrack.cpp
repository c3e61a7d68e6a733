/*
 * Renders a Soundtrack as a 16-bit stereo PCM WAV at soundtrackRate. The capture's frame bounds
 * and its play and stop frames are first converted to sample positions. A 44-byte header is built
 * in memory, and the samples are then written in chunks of up to 65536 sample frames. Each sample
 * between play and stop takes the decoded music's sample at its offset from play, wrapped around
 * the music's length, and every other sample is zero. On a failed write or close, the partial file
 * is unlinked and `error` is set.
 */
#include "tools/capture/soundtrack.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <vector>

#include "audio/mp3_decoder.h"
#include "tools/capture/output_file.h"

// Appends the low `bytes` bytes of value, least significant first; e.g. 0x1234 with 2 bytes
// appends 0x34 then 0x12.
static void putLittle(std::vector<uint8_t>& out, uint32_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) out.push_back(uint8_t(value >> (8 * i)));
}

bool writeSoundtrackWav(const Soundtrack& s, const std::string& path, std::string& error) {
    const int64_t first = frameToSample(s.firstFrame, s.rate, soundtrackRate);
    const int64_t end = frameToSample(s.endFrame, s.rate, soundtrackRate);
    // A negative play or stop frame falls at end: music never started plays nothing, and music
    // never stopped runs to the last sample.
    const int64_t play = s.playFrame >= 0 ? frameToSample(s.playFrame, s.rate, soundtrackRate) : end;
    const int64_t stop = s.stopFrame >= 0 ? frameToSample(s.stopFrame, s.rate, soundtrackRate) : end;
    const int64_t musicFrames = s.music ? s.music->frames() : 0;
    // Four bytes per sample frame, two channels of 16 bits; e.g. 44100 sample frames give 176400
    // data bytes.
    const uint32_t dataBytes = uint32_t((end - first) * 4);

    std::vector<uint8_t> header;
    header.insert(header.end(), {'R', 'I', 'F', 'F'});
    // The RIFF size counts everything after this field: the 36 header bytes that follow plus the
    // data.
    putLittle(header, 36 + dataBytes, 4);
    header.insert(header.end(), {'W', 'A', 'V', 'E', 'f', 'm', 't', ' '});
    putLittle(header, 16, 4);
    putLittle(header, 1, 2);  // integer samples
    // Channel count 2, then the byte rate (rate × block align), block align 4 and 16 bits per
    // sample.
    putLittle(header, 2, 2);
    putLittle(header, soundtrackRate, 4);
    putLittle(header, soundtrackRate * 4, 4);
    putLittle(header, 4, 2);
    putLittle(header, 16, 2);
    header.insert(header.end(), {'d', 'a', 't', 'a'});
    putLittle(header, dataBytes, 4);

    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd < 0) {
        error = "cannot write " + errnoText(path);
        return false;
    }
    bool ok = writeAll(fd, header.data(), header.size());
    std::vector<int16_t> chunk;
    for (int64_t at = first; ok && at < end;) {
        int64_t n = std::min<int64_t>(end - at, 65536);
        // The chunk starts as silence, so samples outside [play, stop), or all of them without
        // music, stay zero.
        chunk.assign(size_t(n) * 2, 0);
        for (int64_t i = 0; i < n; ++i) {
            int64_t sample = at + i;
            if (musicFrames == 0 || sample < play || sample >= stop) continue;
            // The stream loops, as the live one does.
            int64_t from = (sample - play) % musicFrames;
            // Samples are interleaved left then right, so sample frame `from` starts at index 2 ×
            // from; e.g. music of 1000 frames and sample play + 1250 reads frame 250.
            chunk[size_t(i) * 2] = s.music->samples[size_t(from) * 2];
            chunk[size_t(i) * 2 + 1] = s.music->samples[size_t(from) * 2 + 1];
        }
        // WAV is little-endian, as is every machine this runs on.
        ok = writeAll(fd, chunk.data(), chunk.size() * 2);
        at += n;
    }
    // A failed close counts like a failed write and removes the file too.
    if (::close(fd) != 0) ok = false;
    if (!ok) {
        error = "cannot write " + errnoText(path);
        ::unlink(path.c_str());
    }
    return ok;
}
