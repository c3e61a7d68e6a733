// The Windows music stream: the ACM decoder trimmed by the encoder's tag
// gives the same exact lengths and alignment as the Linux decoder, bad
// files end as they do on Linux, and the output, with or without a sound
// card, keeps real time. The sound files are made on the build machine
// (tests/windows/CMakeLists.txt).
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "audio/mp3_decoder.h"
#include "audio/music_stream.h"
#include "tests/music_bad_files.h"

namespace fs = std::filesystem;

namespace {

using namespace music_test;

constexpr int rate = 44100;
constexpr int64_t toneFrames = 2 * rate;  // the sweep and the tone last 2 s
constexpr int64_t trackFrames = 3024000;  // twenty bars of the show at 140 bpm

std::vector<int16_t> readSamples(const fs::path& path) {
    std::vector<char> bytes = readBytes(path);
    std::vector<int16_t> samples(bytes.size() / 2);
    std::copy(bytes.begin(), bytes.begin() + samples.size() * 2, reinterpret_cast<char*>(samples.data()));
    return samples;
}

fs::path fixture(const char* name) { return fs::path(FIXTURE_DIR) / name; }

// The lag within ±2000 frames at which the decoded left channel best
// matches the source: 0 when the decoder's and encoder's delays are gone.
int bestLag(const std::vector<int16_t>& source, const std::vector<int16_t>& decoded) {
    auto correlation = [&](int lag) {
        double sum = 0.0;
        for (int64_t frame = 4000; frame < 12000; ++frame)
            sum += double(source[frame * 2]) * decoded[(frame + lag) * 2];
        return sum;
    };
    int best = 0;
    for (int lag = -2000; lag <= 2000; ++lag)
        if (correlation(lag) > correlation(best)) best = lag;
    return best;
}

} // namespace

TEST(Win32Decoder, SweepDecodesToItsExactLengthAtLagZero) {
    DecodedAudio audio = decodeMp3File(fixture("sweep.mp3").string().c_str(), rate);
    ASSERT_EQ(audio.failure, DecodeFailure::None) << audio.reason;
    EXPECT_EQ(audio.frames(), toneFrames);
    std::vector<int16_t> source = readSamples(fixture("sweep.raw"));
    ASSERT_EQ(source.size(), static_cast<size_t>(toneFrames * 2));
    EXPECT_EQ(bestLag(source, audio.samples), 0);
}

TEST(Win32Decoder, TheShowsTrackDecodesLikeOnLinux) {
    DecodedAudio audio = decodeMp3File((fs::path(SOURCE_DIR) / "music" / "music.mp3").string().c_str(), rate);
    ASSERT_EQ(audio.failure, DecodeFailure::None) << audio.reason;
    ASSERT_EQ(audio.frames(), trackFrames);
    // Linux's decoder, sample by sample: two decoders round differently by
    // a few steps at most, and a shifted start would differ everywhere.
    std::vector<int16_t> linux = readSamples(fixture("track.raw"));
    ASSERT_EQ(linux.size(), audio.samples.size());
    int64_t far = 0;
    for (size_t i = 0; i < linux.size(); ++i)
        if (std::abs(linux[i] - audio.samples[i]) > 8) ++far;
    EXPECT_LT(far, static_cast<int64_t>(linux.size() / 1000)) << "samples more than 8 steps apart";
}

class BadFiles : public testing::TestWithParam<BadFileCase> {
protected:
    static void SetUpTestSuite() {
        dir = fs::temp_directory_path() / ("cinderveil-music-" + std::to_string(std::random_device{}()));
        fs::create_directories(dir);
        writeBadMusicFiles(dir, readBytes(fixture("sweep.mp3")), readBytes(fixture("sweep.raw")));
        fs::copy_file(fixture("mono22050.mp3"), dir / "mono22050.mp3");
    }
    static void TearDownTestSuite() { fs::remove_all(dir); }
    void TearDown() override { musicCloseOutput(); }

    static fs::path dir;
};

fs::path BadFiles::dir;

TEST_P(BadFiles, EitherPlayWhatDecodesOrFailWithOneLine) {
    expectPlaysWhatDecodesOrFailsWithOneLine(GetParam(), (dir / GetParam().name).string(), rate);
}

INSTANTIATE_TEST_SUITE_P(Win32Music, BadFiles, testing::ValuesIn(sharedBadFileCases(toneFrames)),
                         badFileTestName);

// The output that the show opens: waveOut where a device opens, otherwise
// the silent output on the performance counter with one line saying so.
// Either way the heard position follows real time.
TEST(Win32Output, ThePositionFollowsRealTime) {
    testing::internal::CaptureStderr();
    ASSERT_TRUE(musicOpenOutput(rate));
    std::string errors = testing::internal::GetCapturedStderr();
    EXPECT_TRUE(errors.empty() || errors == "cinderveil: no audio output; playing silently\n") << errors;
    MusicHandle stream = musicCreateStream(fixture("sweep.mp3").string().c_str(), true);
    ASSERT_NE(stream, 0u);
    using Clock = std::chrono::steady_clock;
    ASSERT_TRUE(musicPlay(stream));
    Clock::time_point start = Clock::now();
    std::this_thread::sleep_for(std::chrono::milliseconds(600));
    double heard = musicBytesToSeconds(stream, musicPositionBytes(stream));
    double elapsed = std::chrono::duration<double>(Clock::now() - start).count();
    // A device may hold back up to four 23 ms buffers before the first sound.
    EXPECT_LE(heard, elapsed + 0.01);
    EXPECT_GE(heard, elapsed - 0.15);
    EXPECT_TRUE(musicStop(stream));
    EXPECT_TRUE(musicFree(stream));
    musicCloseOutput();
}
