/*
 * Finds where the MP3 audio in a byte buffer starts and how to trim a decoder's output of it.
 * findMp3Layout skips the ID3 tags, takes the first offset where frameRunStarts confirms a run of
 * headers, and checks that frame with readEncoderTag. mp3Trim uses a layout filled this way and
 * trims only when a tag was found.
 */
#include "audio/mp3_frames.h"

#include <algorithm>
#include <cstring>

namespace {

struct FrameHeader {
    int version = 0;      // 1, 2 or 25 (MPEG 2.5)
    int sampleRate = 0;
    int bitRate = 0;
    int channels = 0;
    size_t length = 0;    // bytes of the whole frame
    int samples = 0;
};

bool readHeader(const std::vector<unsigned char>& b, size_t at, FrameHeader& h) {
    if (at + 4 > b.size()) return false;
    // Eleven set bits mark the start of a frame.
    if (b[at] != 0xff || (b[at + 1] & 0xe0) != 0xe0) return false;
    const int versionBits = (b[at + 1] >> 3) & 3;
    const int layerBits = (b[at + 1] >> 1) & 3;
    const int rateIndex = b[at + 2] >> 4;
    const int frequencyIndex = (b[at + 2] >> 2) & 3;
    // Refuses the reserved version, any layer but III, free-format and invalid bit rates and the
    // reserved frequency, so the tables below are always indexed in range.
    if (versionBits == 1 || layerBits != 1 || rateIndex == 0 || rateIndex == 15 || frequencyIndex == 3)
        return false;
    static const int mpeg1Rates[] = {0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320};
    static const int mpeg2Rates[] = {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160};
    static const int frequencies[] = {44100, 48000, 32000};
    const bool mpeg1 = versionBits == 3;
    h.version = mpeg1 ? 1 : versionBits == 2 ? 2 : 25;
    // MPEG 2 halves the rate and MPEG 2.5 quarters it: index 0 gives 44100, 22050 or 11025 Hz.
    h.sampleRate = frequencies[frequencyIndex] / (mpeg1 ? 1 : versionBits == 2 ? 2 : 4);
    h.bitRate = (mpeg1 ? mpeg1Rates : mpeg2Rates)[rateIndex] * 1000;
    h.channels = (b[at + 3] >> 6) == 3 ? 1 : 2;
    const int padding = (b[at + 2] >> 1) & 1;
    h.samples = mpeg1 ? 1152 : 576;
    // Division truncates: 128 kbit/s at 44100 Hz gives 417 bytes, or 418 with padding.
    h.length = static_cast<size_t>((mpeg1 ? 144 : 72) * h.bitRate / h.sampleRate + padding);
    return true;
}

// A frame whose header is followed by two more of the same stream, or that
// ends the data exactly: a lone sync pattern in other data rarely is.
bool frameRunStarts(const std::vector<unsigned char>& b, size_t at, size_t end, FrameHeader& first) {
    if (!readHeader(b, at, first)) return false;
    size_t next = at;
    FrameHeader h = first;
    // Up to two further headers must share the first one's version and sample rate; reaching `end`
    // exactly ends the run early as a success.
    for (int run = 0; run < 2; ++run) {
        next += h.length;
        if (next == end) return true;
        FrameHeader following;
        if (!readHeader(b, next, following) || following.version != first.version ||
            following.sampleRate != first.sampleRate)
            return false;
        h = following;
    }
    return true;
}

uint32_t bigEndian32(const unsigned char* p) {
    return uint32_t{p[0]} << 24 | uint32_t{p[1]} << 16 | uint32_t{p[2]} << 8 | p[3];
}

// The Xing or Info tag of a frame, with its LAME extension: the frame count
// and the encoder's delay and padding. The tag frame itself holds no sound.
bool readEncoderTag(const std::vector<unsigned char>& b, size_t at, const FrameHeader& h, Mp3Layout& layout) {
    // Side information between the 4-byte header and the tag takes 17 or 32 bytes in MPEG 1 and 9
    // or 17 otherwise, mono first.
    const size_t sideInfo = h.version == 1 ? (h.channels == 1 ? 17 : 32) : (h.channels == 1 ? 9 : 17);
    size_t p = at + 4 + sideInfo;
    // A frame that claims to run past the data is read only to the data's end.
    const size_t frameEnd = std::min(at + h.length, b.size());
    if (p + 8 > frameEnd) return false;
    if (std::memcmp(&b[p], "Xing", 4) != 0 && std::memcmp(&b[p], "Info", 4) != 0) return false;
    const uint32_t flags = bigEndian32(&b[p + 4]);
    p += 8;
    // Optional fields come in flag order, so each present one is skipped to reach the LAME
    // extension.
    if (flags & 1) {
        if (p + 4 > frameEnd) return false;
        layout.tagFrames = bigEndian32(&b[p]);
        p += 4;
    }
    if (flags & 2) p += 4;    // byte count
    if (flags & 4) p += 100;  // seek table
    if (flags & 8) p += 4;    // quality
    // The LAME extension: nine bytes of encoder name, then twelve of other
    // figures, then delay and padding in twelve bits each.
    if (p + 24 <= frameEnd) {
        const unsigned char* d = &b[p + 21];
        // Three bytes hold two twelve-bit values: 0x24 0x00 0x40 gives delay 576 and padding 64.
        layout.encoderDelay = d[0] << 4 | d[1] >> 4;
        layout.encoderPadding = (d[1] & 0x0f) << 8 | d[2];
    }
    // A tag without room for the extension still counts, with delay and padding left at 0.
    return true;
}

} // namespace

bool findMp3Layout(const std::vector<unsigned char>& b, Mp3Layout& layout) {
    layout = Mp3Layout{};
    size_t begin = 0;
    if (b.size() >= 10 && std::memcmp(b.data(), "ID3", 3) == 0) {
        // Synchsafe size, seven bits per byte: 0, 0, 2, 1 gives 257, so the search starts at 267,
        // or 277 with a footer.
        size_t size = size_t{b[6] & 0x7fu} << 21 | size_t{b[7] & 0x7fu} << 14 | size_t{b[8] & 0x7fu} << 7 | (b[9] & 0x7fu);
        begin = 10 + size + ((b[5] & 0x10) ? 10 : 0);
    }
    size_t end = b.size();
    if (end >= begin + 128 && std::memcmp(&b[end - 128], "TAG", 3) == 0) end -= 128;

    // Frames are sought only within 64 KiB after the ID3v2 tag.
    const size_t searchEnd = std::min(end, begin + (size_t{64} << 10));
    for (size_t at = begin; at < searchEnd; ++at) {
        FrameHeader h;
        if (!frameRunStarts(b, at, end, h)) continue;
        layout.sampleRate = h.sampleRate;
        layout.channels = h.channels;
        layout.samplesPerFrame = h.samples;
        layout.version = h.version == 1 ? 1 : 2;
        layout.audioEnd = end;
        layout.audioBegin = at;
        // The tag frame holds no sound, so audio and its bit rate come from the next frame.
        if (readEncoderTag(b, at, h, layout)) {
            layout.tagged = true;
            layout.audioBegin = at + h.length;
            FrameHeader audio;
            if (!readHeader(b, layout.audioBegin, audio)) return false;  // a tag and no sound
            layout.bitRate = audio.bitRate;
        } else {
            layout.bitRate = h.bitRate;
        }
        return true;
    }
    return false;
}

Mp3Trim mp3Trim(const Mp3Layout& layout, int64_t decodedFrames) {
    Mp3Trim trim;
    trim.count = decodedFrames;
    if (!layout.tagged) return trim;
    // Music in the output lags by the encoder's delay plus the decoder's 529, capped at the
    // output.
    trim.first = std::min(decodedFrames, layout.encoderDelay + mp3DecoderDelay);
    int64_t available = decodedFrames - trim.first;
    trim.count = available;
    if (layout.tagFrames >= 0) {
        // 100 frames of 1152, delay 576, padding 1000 give 113624; from 115200 decoded frames,
        // first 1105 leaves 114095 available, so the count is 113624.
        int64_t music = layout.tagFrames * layout.samplesPerFrame - layout.encoderDelay - layout.encoderPadding;
        trim.count = std::clamp<int64_t>(music, 0, available);
    }
    return trim;
}
