// The bad music files that every MP3 decoder of the show meets the same
// way, Linux's and Windows': how they are made, what each must give, and
// the one test body that checks it on both.
// A file that cannot play ends in one line on standard error and no
// stream; a damaged or unusual one plays what decodes.
#pragma once
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "audio/music_stream.h"

namespace music_test {

inline std::vector<char> readBytes(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

inline void writeBytes(const std::filesystem::path& path, const std::vector<char>& bytes) {
    std::ofstream(path, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

struct BadFileCase {
    const char* name;
    bool plays;         // a stream is created
    int64_t minFrames;  // its length when it plays
    int64_t maxFrames;
};

// Writes the bad files into `dir`: half of `goodMp3` (whose sound lasts
// `toneFrames`), `notMp3` under an MP3's name, an empty file, 100,000
// random bytes and a directory. "mono22050.mp3" (a 2-second mono tone at
// 22050 Hz) and, on Linux, "fifo.mp3" are the caller's to put there.
inline void writeBadMusicFiles(const std::filesystem::path& dir, const std::vector<char>& goodMp3,
                               const std::vector<char>& notMp3) {
    writeBytes(dir / "truncated.mp3", std::vector<char>(goodMp3.begin(), goodMp3.begin() + goodMp3.size() / 2));
    writeBytes(dir / "renamed-wav.mp3", notMp3);
    writeBytes(dir / "empty.mp3", {});
    std::mt19937 generator(12345);
    std::vector<char> noise(100000);
    for (char& byte : noise) byte = static_cast<char>(generator() & 0xff);
    writeBytes(dir / "random.mp3", noise);
    std::filesystem::create_directory(dir / "directory.mp3");
}

// The cases every decoder shares, for sounds of `toneFrames` frames.
inline std::vector<BadFileCase> sharedBadFileCases(int64_t toneFrames) {
    return {
        {"missing.mp3", false, 0, 0},
        {"directory.mp3", false, 0, 0},
        {"empty.mp3", false, 0, 0},
        {"random.mp3", false, 0, 0},
        {"renamed-wav.mp3", false, 0, 0},
        // Half the bytes: about half the sound, give or take a frame.
        {"truncated.mp3", true, toneFrames * 4 / 10, toneFrames * 6 / 10},
        // Resampled and made stereo: as long as its source, so it plays at
        // its own speed.
        {"mono22050.mp3", true, toneFrames - 44, toneFrames + 44},
    };
}

// The bad file at `path` through the music stream on the silent output at
// `rate`: either no stream, one line naming the file and saying the show is
// silent, and every call on the handle failing; or no line and a stream of
// the case's length that plays. The caller closes the output.
inline void expectPlaysWhatDecodesOrFailsWithOneLine(const BadFileCase& c, const std::string& path, int rate) {
    ASSERT_TRUE(musicOpenSilentOutput(rate));
    testing::internal::CaptureStderr();
    MusicHandle stream = musicCreateStream(path.c_str(), true);
    std::string errors = testing::internal::GetCapturedStderr();

    if (!c.plays) {
        EXPECT_EQ(stream, 0u);
        EXPECT_EQ(std::count(errors.begin(), errors.end(), '\n'), 1) << errors;
        EXPECT_NE(errors.find(c.name), std::string::npos) << errors;
        EXPECT_NE(errors.find("silent"), std::string::npos) << errors;
        EXPECT_FALSE(musicPlay(stream));
        EXPECT_EQ(musicPositionBytes(stream), -1);
        EXPECT_LT(musicBytesToSeconds(stream, musicPositionBytes(stream)), 0.0);
        EXPECT_EQ(musicLengthBytes(stream), -1);
        return;
    }
    ASSERT_NE(stream, 0u) << errors;
    EXPECT_EQ(errors, "");
    constexpr int64_t bytesPerFrame = 4;  // 16-bit stereo
    int64_t frames = musicLengthBytes(stream) / bytesPerFrame;
    EXPECT_GE(frames, c.minFrames);
    EXPECT_LE(frames, c.maxFrames);
    EXPECT_TRUE(musicPlay(stream));
    EXPECT_GE(musicPositionBytes(stream), 0);
    EXPECT_TRUE(musicFree(stream));
}

// The test's name: the file's name up to its dot.
inline std::string badFileTestName(const testing::TestParamInfo<BadFileCase>& info) {
    std::string name;
    for (const char* p = info.param.name; *p && *p != '.'; ++p)
        name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
    return name;
}

} // namespace music_test
