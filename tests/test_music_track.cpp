// The committed track must decode to its documented length and its
// arrangement must agree with the scene table: the loudest bar comes after
// the drop on bar 3, and the master leaves headroom.
#include <mpg123.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "audio/mp3_decoder.h"

namespace {

constexpr long trackRate = 44100;
// 140 beats a minute: a bar of the show (two 4/4 bars) is 151200 frames.
constexpr std::size_t framesPerShowBar = 151200;
constexpr std::size_t showBars = 20;
constexpr std::size_t trackFrames = showBars * framesPerShowBar;  // 3024000
constexpr int dropBar = 3;

struct DecodedTrack {
  bool opened = false;
  long rate = 0;
  int channels = 0;
  std::vector<std::int16_t> samples;  // interleaved stereo
  std::size_t frames() const { return channels > 0 ? samples.size() / channels : 0; }
};

DecodedTrack decode(const std::string& path) {
  DecodedTrack track;
  int error = MPG123_OK;
  mpg123_handle* handle = mpg123_new(nullptr, &error);
  if (handle == nullptr) return track;
  // Gapless decoding trims the encoder delay and padding named in the LAME tag.
  mpg123_param(handle, MPG123_ADD_FLAGS, MPG123_GAPLESS | MPG123_QUIET, 0.0);
  mpg123_format_none(handle);
  mpg123_format(handle, trackRate, MPG123_STEREO, MPG123_ENC_SIGNED_16);
  if (mpg123_open(handle, path.c_str()) == MPG123_OK) {
    int encoding = 0;
    track.opened = mpg123_getformat(handle, &track.rate, &track.channels, &encoding) == MPG123_OK;
    std::vector<unsigned char> buffer(1 << 16);
    for (;;) {
      std::size_t done = 0;
      const int result = mpg123_read(handle, buffer.data(), buffer.size(), &done);
      const auto* pcm = reinterpret_cast<const std::int16_t*>(buffer.data());
      track.samples.insert(track.samples.end(), pcm, pcm + done / sizeof(std::int16_t));
      if (result != MPG123_OK && result != MPG123_NEW_FORMAT) break;
    }
    mpg123_close(handle);
  }
  mpg123_delete(handle);
  return track;
}

class MusicTrack : public ::testing::Test {
protected:
  static void SetUpTestSuite() {
    track = new DecodedTrack(decode(std::string(SOURCE_DIR) + "/music/music.mp3"));
  }
  static void TearDownTestSuite() {
    delete track;
    track = nullptr;
  }

  static double barRms(std::size_t bar) {
    const std::size_t first = bar * framesPerShowBar * 2;
    const std::size_t last = std::min(track->samples.size(), (bar + 1) * framesPerShowBar * 2);
    double sum = 0.0;
    for (std::size_t i = first; i < last; ++i) sum += double(track->samples[i]) * track->samples[i];
    return std::sqrt(sum / double(last - first)) / 32768.0;
  }

  static DecodedTrack* track;
};

DecodedTrack* MusicTrack::track = nullptr;

TEST_F(MusicTrack, DecodesGaplesslyToTwentyShowBarsOfStereo) {
  ASSERT_TRUE(track->opened);
  EXPECT_EQ(track->rate, trackRate);
  EXPECT_EQ(track->channels, 2);
  // Any encoder delay or padding left in would change the count.
  EXPECT_EQ(track->frames(), trackFrames);
}

// The show's stream knows the length before it decodes, from the frame
// headers; it must be the length that decoding gives.
TEST_F(MusicTrack, TheStreamAnnouncesTheDecodedLength) {
  OpenedMusic music = openMp3Stream((std::string(SOURCE_DIR) + "/music/music.mp3").c_str(), trackRate, true);
  ASSERT_TRUE(music.source) << music.reason;
  EXPECT_EQ(music.source->lengthFrames(), static_cast<std::int64_t>(trackFrames));
}

TEST_F(MusicTrack, LoudestBarComesAfterTheDrop) {
  ASSERT_EQ(track->frames(), trackFrames);
  std::size_t loudestBar = 0;
  for (std::size_t bar = 1; bar < showBars; ++bar)
    if (barRms(bar) > barRms(loudestBar)) loudestBar = bar;
  EXPECT_GE(loudestBar, std::size_t(dropBar));
  // The intro is the quiet part: its first bar stays well below the loudest.
  EXPECT_LT(barRms(0), 0.5 * barRms(loudestBar));
  EXPECT_GT(barRms(0), 0.01) << "the intro must not be silent";
}

TEST_F(MusicTrack, PeaksStayBelowMinusOneDecibel) {
  ASSERT_FALSE(track->samples.empty());
  const double ceiling = std::pow(10.0, -1.0 / 20.0) * 32768.0;
  int peak = 0;
  double sum = 0.0;
  for (std::int16_t sample : track->samples) {
    peak = std::max(peak, std::abs(int(sample)));
    sum += sample;
  }
  EXPECT_LE(peak, ceiling);
  EXPECT_LT(std::fabs(sum / double(track->samples.size()) / 32768.0), 0.001) << "DC offset";
}

}  // namespace
