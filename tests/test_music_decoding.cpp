// Decoding while the music plays: the ring between decoder and output, the
// loop's seam and a restart to the sample, the entry from memory, and
// libmpg123's own notes kept off standard error. The MP3s are made at run
// time with sox and lame.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "audio/frame_ring.h"
#include "audio/mp3_decoder.h"
#include "audio/music_stream.h"

namespace fs = std::filesystem;

namespace {

constexpr int rate = 44100;

std::vector<int16_t> ramp(int64_t first, int64_t frames) {
    std::vector<int16_t> samples;
    for (int64_t frame = first; frame < first + frames; ++frame) {
        samples.push_back(static_cast<int16_t>(frame));
        samples.push_back(static_cast<int16_t>(-frame));
    }
    return samples;
}

TEST(FrameRing, AnEmptyRingGivesNothingAtOnce) {
    // The output's thread reads; should it wait for frames, this test
    // leaves it waiting (and the ring alive) rather than hang.
    auto* ring = new FrameRing(1000);
    auto returned = std::make_shared<std::atomic<int>>(-1);
    std::thread reader([ring, returned] {
        int16_t out[20];
        *returned = ring->read(out, 10);
    });
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    while (*returned < 0 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    if (*returned < 0) {
        reader.detach();
        FAIL() << "the read waits for the writer";
    }
    reader.join();
    EXPECT_EQ(*returned, 0);
    delete ring;
}

TEST(FrameRing, HandsOnEveryFrameInOrderAcrossItsWrap) {
    FrameRing ring(1000);
    std::vector<int16_t> out(2 * 1000);
    int64_t written = 0, taken = 0;
    // Uneven writes and reads walk the ring round several times.
    for (int round = 0; round < 20; ++round) {
        int64_t count = std::min<int64_t>(ring.room(), 170 + round * 31);
        ring.write(ramp(written, count).data(), count);
        written += count;
        EXPECT_EQ(ring.room(), 1000 - (written - taken));
        int got = ring.read(out.data(), 150 + round * 7);
        for (int i = 0; i < got; ++i) ASSERT_EQ(out[i * 2], static_cast<int16_t>(taken + i)) << "round " << round;
        taken += got;
    }
    EXPECT_GT(taken, 3000);
}

TEST(FrameRing, ARestartDropsWhatWasWrittenBeforeIt) {
    FrameRing ring(1000);
    ring.write(ramp(0, 600).data(), 600);
    std::vector<int16_t> out(2 * 1000);
    ASSERT_EQ(ring.read(out.data(), 100), 100);

    ring.requestRestart(5000);
    EXPECT_EQ(ring.read(out.data(), 100), 0) << "nothing while the writer has not restarted";
    int64_t frame = 0;
    ASSERT_TRUE(ring.takeRestart(frame));
    EXPECT_EQ(frame, 5000);
    EXPECT_FALSE(ring.takeRestart(frame)) << "once";
    ring.write(ramp(5000, 300).data(), 300);
    ASSERT_EQ(ring.read(out.data(), 1000), 300) << "the 500 stale frames are gone";
    EXPECT_EQ(out[0], static_cast<int16_t>(5000));
    EXPECT_EQ(ring.room(), 1000);
}

void run(const std::string& command) {
    ASSERT_EQ(std::system((command + " >/dev/null 2>&1").c_str()), 0) << command;
}

// MPEG-1 Layer II frames, 48 kHz, 32 kbit/s, joint stereo with the widest
// stereo bound (mode extension 3: 16 subbands) over a table of 8 subbands:
// every frame makes libmpg123 1.31 print "Truncating stereo boundary to
// sideband limit." however quiet it is told to be. All bit allocations are
// zero, so the frames decode to silence.
std::vector<unsigned char> layerTwoFramesPastTheSidebandLimit(int count) {
    const unsigned char header[4] = {0xFF, 0xFD, 0x14, 0x70};
    const size_t frameBytes = 144 * 32000 / 48000;
    std::vector<unsigned char> bytes;
    for (int frame = 0; frame < count; ++frame) {
        bytes.insert(bytes.end(), header, header + 4);
        bytes.resize(bytes.size() + frameBytes - 4, 0);
    }
    return bytes;
}

class Decoding : public testing::Test {
protected:
    static void SetUpTestSuite() {
        char pattern[] = "/tmp/cinderveil-decoding-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir = pattern;
        std::string d = dir.string() + "/";
        run("sox -n -r 44100 -c 2 -b 16 " + d + "sweep.wav synth 2 sine 300-3000 gain -3");
        run("lame --quiet -b 128 " + d + "sweep.wav " + d + "sweep.mp3");
        run("sox -n -r 22050 -c 1 -b 16 " + d + "mono.wav synth 2 sine 440 gain -3");
        run("lame --quiet -b 64 " + d + "mono.wav " + d + "mono22050.mp3");
        std::vector<unsigned char> frames = layerTwoFramesPastTheSidebandLimit(400);
        std::ofstream(dir / "sideband.mp2", std::ios::binary)
            .write(reinterpret_cast<const char*>(frames.data()), static_cast<std::streamsize>(frames.size()));
    }

    static void TearDownTestSuite() { fs::remove_all(dir); }

    static std::string path(const char* name) { return (dir / name).string(); }

    // Reads `frames` frames from a decoding source, waiting for the decoder
    // a bounded while.
    static std::vector<int16_t> readFrames(PcmSource& source, int64_t frames) {
        std::vector<int16_t> out(static_cast<size_t>(frames) * 2);
        int64_t done = 0;
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (done < frames && std::chrono::steady_clock::now() < deadline) {
            int got = source.read(out.data() + done * 2, static_cast<int>(std::min<int64_t>(frames - done, 3000)));
            done += got;
            if (got == 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        out.resize(static_cast<size_t>(done) * 2);
        return out;
    }

    static fs::path dir;
};

fs::path Decoding::dir;

// The first frame at which two runs of samples differ, or -1.
int64_t firstDifference(const std::vector<int16_t>& a, const int16_t* b, size_t samples) {
    for (size_t i = 0; i < samples; ++i)
        if (a[i] != b[i]) return static_cast<int64_t>(i / 2);
    return -1;
}

// Resampled files included: every pass gives the very samples of the whole
// decode, so the seam neither repeats nor skips a frame.
TEST_F(Decoding, ALoopPlaysTheWholeDecodeAgainAndAgainSampleForSample) {
    for (const char* name : {"sweep.mp3", "mono22050.mp3"}) {
        SCOPED_TRACE(name);
        DecodedAudio whole = decodeMp3File(path(name).c_str(), rate);
        ASSERT_EQ(whole.failure, DecodeFailure::None) << whole.reason;
        OpenedMusic music = openMp3Stream(path(name).c_str(), rate, true);
        ASSERT_TRUE(music.source) << music.reason;
        const int64_t length = music.source->lengthFrames();
        ASSERT_EQ(length, whole.frames());

        std::vector<int16_t> played = readFrames(*music.source, 2 * length + length / 3);
        ASSERT_EQ(played.size(), static_cast<size_t>(2 * length + length / 3) * 2);
        for (int64_t pass = 0; pass < 3; ++pass) {
            size_t samples = std::min(played.size() - pass * length * 2, whole.samples.size());
            std::vector<int16_t> expected(whole.samples.begin(), whole.samples.begin() + samples);
            EXPECT_EQ(firstDifference(expected, played.data() + pass * length * 2, samples), -1) << "pass " << pass;
        }
    }
}

TEST_F(Decoding, ARestartGoesOnFromThatVerySample) {
    DecodedAudio whole = decodeMp3File(path("sweep.mp3").c_str(), rate);
    OpenedMusic music = openMp3Stream(path("sweep.mp3").c_str(), rate, false);
    ASSERT_TRUE(music.source) << music.reason;
    readFrames(*music.source, 10000);
    for (int64_t frame : {int64_t{30000}, int64_t{0}, int64_t{1153}}) {
        music.source->restartAt(frame);
        std::vector<int16_t> played = readFrames(*music.source, 5000);
        ASSERT_EQ(played.size(), 10000u);
        std::vector<int16_t> expected(whole.samples.begin() + frame * 2, whole.samples.begin() + (frame + 5000) * 2);
        EXPECT_EQ(firstDifference(expected, played.data(), played.size()), -1) << "from " << frame;
    }
    // A stream that does not loop ends at its length.
    music.source->restartAt(whole.frames() - 100);
    EXPECT_EQ(readFrames(*music.source, 1000).size(), 200u);
}

TEST_F(Decoding, BytesInMemoryDecodeAsTheFileDoes) {
    std::ifstream in(dir / "sweep.mp3", std::ios::binary);
    std::vector<uint8_t> bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    DecodedAudio fromMemory = decodeMp3Memory(bytes.data(), bytes.size(), rate);
    DecodedAudio fromFile = decodeMp3File(path("sweep.mp3").c_str(), rate);
    ASSERT_EQ(fromMemory.failure, DecodeFailure::None) << fromMemory.reason;
    EXPECT_EQ(fromMemory.samples, fromFile.samples);

    for (size_t size : {size_t{0}, size_t{3}, size_t{200}}) {
        DecodedAudio cut = decodeMp3Memory(bytes.data(), size, rate);
        EXPECT_EQ(cut.failure, DecodeFailure::NoAudio) << size << " bytes";
        EXPECT_TRUE(cut.samples.empty());
    }
}

// The decoder's notes vanish, and the program's own lines written at the
// same time on another thread still reach standard error. (The sanitized
// build keeps the decoder's standard error, for the sanitizers' reports.)
#ifndef CINDERVEIL_KEEP_STDERR
TEST_F(Decoding, LibraryNotesStayOffStandardErrorAndTheProgramsOwnGetThrough) {
    std::ifstream in(dir / "sideband.mp2", std::ios::binary);
    std::vector<uint8_t> bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};

    testing::internal::CaptureStderr();
    DecodedAudio fromMemory = decodeMp3Memory(bytes.data(), bytes.size(), rate);
    std::string errors = testing::internal::GetCapturedStderr();
    EXPECT_EQ(fromMemory.failure, DecodeFailure::None) << fromMemory.reason;
    EXPECT_GT(fromMemory.frames(), rate * 9) << "400 frames of 24 ms";
    EXPECT_EQ(errors, "");

    ASSERT_TRUE(musicOpenSilentOutput(rate));
    testing::internal::CaptureStderr();
    MusicHandle stream = musicCreateStream(path("sideband.mp2").c_str(), true);
    // The decoder is filling its ring meanwhile.
    for (int line = 0; line < 20; ++line) {
        std::fprintf(stderr, "line %d\n", line);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    errors = testing::internal::GetCapturedStderr();
    EXPECT_NE(stream, 0u);
    std::string expected;
    for (int line = 0; line < 20; ++line) expected += "line " + std::to_string(line) + "\n";
    EXPECT_EQ(errors, expected);
    musicCloseOutput();
}
#endif

} // namespace

namespace {

// Each way the decoder thread can keep libmpg123's notes off standard
// error: the notes vanish, and the thread holds no copy of the program's
// descriptors (the last writer of a pipe closed here ends it at once).
// Where no private table can be had, the notes are bounded: two passes of
// decoding, then silence and one reason.
class DecoderThread : public Decoding {
protected:
    void TearDown() override {
        mpg123ForceDescriptorRoute(DescriptorRoute::Best);
        mpg123PlantDecoderFault(nullptr);
        musicCloseOutput();
    }
};

#ifndef CINDERVEIL_KEEP_STDERR
TEST_F(DecoderThread, KeepsNotesOffStandardErrorAndNoDescriptorOfTheProgram) {
    for (DescriptorRoute route : {DescriptorRoute::Best, DescriptorRoute::UnshareThenClose}) {
        SCOPED_TRACE(static_cast<int>(route));
        mpg123ForceDescriptorRoute(route);
        int ends[2];
        ASSERT_EQ(pipe2(ends, O_NONBLOCK), 0);
        testing::internal::CaptureStderr();
        OpenedMusic music = openMp3Stream(path("sideband.mp2").c_str(), rate, true);
        ASSERT_TRUE(music.source) << music.reason;
        readFrames(*music.source, rate * 12);  // past the loop's seam
        std::string errors = testing::internal::GetCapturedStderr();
        EXPECT_EQ(errors, "");
        close(ends[1]);
        char byte;
        EXPECT_EQ(read(ends[0], &byte, 1), 0) << "the decoder's thread still holds the pipe";
        close(ends[0]);
    }
}

TEST_F(DecoderThread, WithoutAPrivateTableTheNotesStopAfterTwoPasses) {
    mpg123ForceDescriptorRoute(DescriptorRoute::Refused);
    testing::internal::CaptureStderr();
    OpenedMusic music = openMp3Stream(path("sideband.mp2").c_str(), rate, true);
    ASSERT_TRUE(music.source) << music.reason;
    const int64_t length = music.source->lengthFrames();
    std::vector<int16_t> played = readFrames(*music.source, length * 4);
    std::string errors = testing::internal::GetCapturedStderr();
    ASSERT_EQ(played.size(), static_cast<size_t>(length) * 8);
    size_t notes = 0;
    for (size_t at = errors.find("Truncating"); at != std::string::npos; at = errors.find("Truncating", at + 1))
        ++notes;
    // 400 frames a pass, each with its note; two passes, and a chunk more.
    EXPECT_GT(notes, 0u);
    EXPECT_LE(notes, 2u * 400 + 200);
    EXPECT_NE(music.source->takeFailure().find("music stops after 2 passes"), std::string::npos);
    EXPECT_EQ(music.source->takeFailure(), "") << "said once";
}
#endif

// A throw on the decoder's thread: while opening it is the opener's
// answer (one line, no stream); later the stream turns to silence of its
// full length and the show's next position query says so in one line.
void plantedThrow(int64_t frame) {
    if (frame >= 8192 || frame == 0) throw std::runtime_error("planted fault");
}
void plantedThrowLater(int64_t frame) {
    if (frame >= 8192) throw std::runtime_error("planted fault");
}

TEST_F(DecoderThread, AThrowWhileOpeningIsAFailureOfOneLine) {
    mpg123PlantDecoderFault(plantedThrow);
    OpenedMusic music = openMp3Stream(path("sweep.mp3").c_str(), rate, false);
    EXPECT_FALSE(music.source);
    EXPECT_EQ(music.failure, DecodeFailure::Failed);
    EXPECT_EQ(music.reason, "the decoder failed: planted fault");

    ASSERT_TRUE(musicOpenSilentOutput(rate));
    testing::internal::CaptureStderr();
    EXPECT_EQ(musicCreateStream(path("sweep.mp3").c_str(), true), 0u);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "cinderveil: decoding " + path("sweep.mp3") + " failed (the decoder failed: planted fault); the show runs silent\n");
}

TEST_F(DecoderThread, AThrowWhilePlayingTurnsTheRestToSilenceAndIsToldOnce) {
    mpg123PlantDecoderFault(plantedThrowLater);
    DecodedAudio whole = decodeMp3File(path("sweep.mp3").c_str(), rate);
    EXPECT_EQ(whole.failure, DecodeFailure::Failed);
    EXPECT_EQ(whole.reason, "the decoder failed: planted fault");

    OpenedMusic music = openMp3Stream(path("sweep.mp3").c_str(), rate, false);
    ASSERT_TRUE(music.source) << music.reason;
    const int64_t length = music.source->lengthFrames();
    std::vector<int16_t> played = readFrames(*music.source, length);
    ASSERT_EQ(played.size(), static_cast<size_t>(length) * 2) << "the stream keeps its length";
    EXPECT_NE(played[8191 * 2], 0) << "sound before the fault";
    EXPECT_EQ(std::vector<int16_t>(played.begin() + 8192 * 2, played.end()),
              std::vector<int16_t>(played.size() - 8192 * 2, 0)) << "silence after it";
    EXPECT_EQ(music.source->takeFailure(), "the decoder failed: planted fault");

    ASSERT_TRUE(musicOpenSilentOutput(rate));
    testing::internal::CaptureStderr();
    MusicHandle stream = musicCreateStream(path("sweep.mp3").c_str(), false);
    ASSERT_NE(stream, 0u);
    EXPECT_TRUE(musicPlay(stream));
    // The ring fills two seconds ahead at once, so the fault comes within
    // milliseconds; the show's queries go on all the while.
    for (int query = 0; query < 200; ++query) {
        EXPECT_GE(musicPositionBytes(stream), 0);
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "cinderveil: the music stopped (the decoder failed: planted fault); the show runs silent\n");
}

} // namespace
