// The capture tool's PNG stills for the Windows build's tests. The tool's
// program is built for the Linux desktop only (its writers need zlib and
// ffmpeg); here the same off-screen show and frame loop draw in the test's
// own process, through the Win32 off-screen context, and the tests' PNG
// writer keeps the frames under the names the tool would give them. The
// show starts once per process, so this runs once per test program.
#include <cstdio>

#include "audio/mp3_decoder.h"
#include "capture_test_support.h"
#include "tools/capture/capture.h"
#include "tools/capture/frame_sink.h"

// stb's own deflate writes the PNGs: the Windows build has no zlib.
#define STB_IMAGE_WRITE_IMPLEMENTATION
#include <stb_image_write.h>

namespace {

// Each frame as a PNG named by the output's %d field, rows turned top first.
class PictureSink : public FrameSink {
public:
    PictureSink(const std::string& output, int width, int height)
        : FrameSink(width, height, 1, 3), output_(output) {}

protected:
    bool write(int64_t frame, const uint8_t* rgb, std::string& error) override {
        Picture picture{width_, height_, {}};
        const size_t stride = size_t(width_) * 3;
        for (int row = height_ - 1; row >= 0; --row)
            picture.rgb.insert(picture.rgb.end(), rgb + row * stride, rgb + (row + 1) * stride);
        char name[4096];
        std::snprintf(name, sizeof name, output_.c_str(), static_cast<long long>(frame));
        if (writePng(name, picture)) return true;
        error = std::string("cannot write ") + name;
        return false;
    }

private:
    std::string output_;
};

CommandResult failure(int code, const std::string& error) { return CommandResult{code, error + "\n"}; }

}  // namespace

CommandResult runCaptureTool(const std::vector<std::string>& args, const std::string& workingDirectory,
                             const std::string& environment) {
    if (workingDirectory != BINARY_DIR || !environment.empty())
        return failure(-1, "the in-process capture runs in the test's own directory and environment");
    std::vector<const char*> argv{"cinderveil-capture"};
    for (const auto& a : args) argv.push_back(a.c_str());
    std::string error;
    auto options = parseCaptureOptions(int(argv.size()), argv.data(), error);
    if (!options) return failure(2, error);
    if (options->kind != OutputKind::Png || options->output.find("%d") == std::string::npos)
        return failure(2, "the in-process capture writes PNG stills named with a %d field only");

    PictureSink sink(options->output, options->width, options->height);
    DecodedAudio music;
    if (!sink.begin(error) || !startCaptureShow(options->width, options->height, options->rate, music, error))
        return failure(1, error);
    FrameRun run;
    bool ok = runFrames(planFrames(*options, defaultShowEnd()), options->keys, &sink, nullptr, nullptr, run, error);
    stopCaptureShow();
    if (ok) ok = sink.finish(Soundtrack{}, error);
    return ok ? CommandResult{0, ""} : failure(1, error);
}
