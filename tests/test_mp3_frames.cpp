// Where the audio of an MP3 lies and how a decoder's output is trimmed (the
// Windows decoder's platform-free half), on hand-made frames: an ID3v2 tag,
// an Info frame with the encoder's delay and padding, audio frames and an
// ID3v1 tag; and the conversion of decoded PCM to stereo at the show's rate.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "audio/mp3_frames.h"
#include "audio/pcm_convert.h"

namespace {

// MPEG 1 Layer III, 128 kbit/s, 44100 Hz, stereo: 417 bytes a frame.
constexpr size_t frameBytes = 417;

void appendFrame(std::vector<unsigned char>& bytes, bool infoTag = false) {
    size_t at = bytes.size();
    bytes.resize(at + frameBytes, 0);
    const unsigned char header[] = {0xff, 0xfb, 0x90, 0x00};
    std::memcpy(&bytes[at], header, 4);
    if (!infoTag) return;
    unsigned char* p = &bytes[at + 4 + 32];  // after the stereo side information
    std::memcpy(p, "Info", 4);
    p[7] = 1;          // flags: the frame count only
    p[11] = 3;         // three audio frames
    std::memcpy(p + 12, "LAME3.100", 9);
    // Delay 576 and padding 1000 in twelve bits each, 21 bytes into the LAME part.
    p[12 + 21] = 576 >> 4;
    p[12 + 22] = (576 & 0xf) << 4 | 1000 >> 8;
    p[12 + 23] = 1000 & 0xff;
}

std::vector<unsigned char> taggedFile() {
    std::vector<unsigned char> bytes = {'I', 'D', '3', 4, 0, 0, 0, 0, 0, 20};
    bytes.resize(30, 0);  // twenty bytes of tag
    appendFrame(bytes, true);
    for (int i = 0; i < 3; ++i) appendFrame(bytes);
    std::vector<unsigned char> v1(128, ' ');
    std::memcpy(v1.data(), "TAG", 3);
    bytes.insert(bytes.end(), v1.begin(), v1.end());
    return bytes;
}

} // namespace

TEST(Mp3Layout, TaggedFileStartsAfterTheInfoFrameAndEndsBeforeTheId3v1Tag) {
    std::vector<unsigned char> bytes = taggedFile();
    Mp3Layout layout;
    ASSERT_TRUE(findMp3Layout(bytes, layout));
    EXPECT_EQ(layout.audioBegin, 30 + frameBytes);
    EXPECT_EQ(layout.audioEnd, 30 + 4 * frameBytes);
    EXPECT_EQ(layout.sampleRate, 44100);
    EXPECT_EQ(layout.channels, 2);
    EXPECT_EQ(layout.bitRate, 128000);
    EXPECT_EQ(layout.samplesPerFrame, 1152);
    EXPECT_TRUE(layout.tagged);
    EXPECT_EQ(layout.tagFrames, 3);
    EXPECT_EQ(layout.encoderDelay, 576);
    EXPECT_EQ(layout.encoderPadding, 1000);
}

TEST(Mp3Layout, AStraySyncPatternIsSkippedAndNoFramesMeansNoAudio) {
    std::vector<unsigned char> bytes = {0xff, 0xfb, 0x90, 0x00, 1, 2, 3};  // a header with nothing after it
    for (int i = 0; i < 3; ++i) appendFrame(bytes);
    Mp3Layout layout;
    ASSERT_TRUE(findMp3Layout(bytes, layout));
    EXPECT_EQ(layout.audioBegin, 7u);
    EXPECT_FALSE(layout.tagged);

    std::vector<unsigned char> noise(5000, 0x55);
    noise[100] = 0xff, noise[101] = 0xfb, noise[102] = 0x90;
    EXPECT_FALSE(findMp3Layout(noise, layout));
    EXPECT_FALSE(findMp3Layout({}, layout));
}

TEST(Mp3Trim, CutsBothDelaysAndThePaddingButNeverRunsPastTheOutput) {
    Mp3Layout layout;
    ASSERT_TRUE(findMp3Layout(taggedFile(), layout));
    struct Case {
        int64_t decoded;
        int64_t first, count;
    };
    const Case cases[] = {
        {3 * 1152, 576 + 529, 3 * 1152 - 576 - 1000},  // the whole output
        {2000, 1105, 895},                              // a short output: what there is
        {1000, 1000, 0},                                // not even the delays
    };
    for (const Case& c : cases) {
        Mp3Trim trim = mp3Trim(layout, c.decoded);
        EXPECT_EQ(trim.first, c.first) << c.decoded;
        EXPECT_EQ(trim.count, c.count) << c.decoded;
    }
    layout.tagged = false;  // untagged output is taken whole, as Linux's decoder does
    Mp3Trim whole = mp3Trim(layout, 5000);
    EXPECT_EQ(whole.first, 0);
    EXPECT_EQ(whole.count, 5000);
}

TEST(PcmConvert, MonoIsDoubledAndAnotherRateKeepsItsSpeed) {
    EXPECT_EQ(toStereoAtRate({1, 2, 3, 4}, 2, 44100, 44100), (std::vector<int16_t>{1, 2, 3, 4}));
    EXPECT_EQ(toStereoAtRate({5, -7}, 1, 44100, 44100), (std::vector<int16_t>{5, 5, -7, -7}));
    // 22050 Hz to 44100 Hz: twice the frames, the new ones half way between.
    EXPECT_EQ(toStereoAtRate({0, 100, 200}, 1, 22050, 44100),
              (std::vector<int16_t>{0, 0, 50, 50, 100, 100, 150, 150, 200, 200, 200, 200}));
    // 48000 Hz to 44100 Hz: one second stays one second.
    std::vector<int16_t> second(2 * 48000, 1000);
    EXPECT_EQ(toStereoAtRate(second, 2, 48000, 44100).size(), 2u * 44100);
}
