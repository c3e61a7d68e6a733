// Every file in tests/fuzz/regressions/ through a fuzz harness (the
// whole-file one or the streaming one), in the normal build: each one
// crashed a fuzz target once, or stands for a case that did. A broken promise of the harness aborts this test after naming
// itself; the file's name is printed just before it runs. Damaged input must
// also stay silent, nothing on standard error, and quick: a file of a few
// kilobytes that holds the program for seconds is a fault.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

namespace fs = std::filesystem;

namespace {

std::vector<uint8_t> readBytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

} // namespace

TEST(FuzzRegressions, EveryFileRunsThroughTheHarnessSilently) {
    std::vector<fs::path> files;
    for (const auto& entry : fs::directory_iterator(fs::path(SOURCE_DIR) / "tests" / "fuzz" / "regressions"))
        if (entry.is_regular_file()) files.push_back(entry.path());
    std::sort(files.begin(), files.end());
    ASSERT_FALSE(files.empty());

    for (const fs::path& file : files) {
        std::printf("running %s\n", file.filename().c_str());
        std::fflush(stdout);
        // An empty file gives a null data pointer, as an empty vector does.
        std::vector<uint8_t> bytes = readBytes(file);
        auto start = std::chrono::steady_clock::now();
        testing::internal::CaptureStderr();
        EXPECT_EQ(LLVMFuzzerTestOneInput(bytes.data(), bytes.size()), 0) << file.filename();
        std::string errors = testing::internal::GetCapturedStderr();
#ifndef CINDERVEIL_KEEP_STDERR  // there libmpg123's notes reach standard error
        EXPECT_EQ(errors, "") << file.filename();
#endif
        // Milliseconds when all is well, even under the sanitizers.
        std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
        EXPECT_LT(took.count(), 5.0) << file.filename();
    }
}
