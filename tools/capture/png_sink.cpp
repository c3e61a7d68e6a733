#include "tools/capture/png_sink.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include <zlib.h>

#include "tools/capture/output_file.h"
#include "tools/capture/stopwatch.h"

// zlib deflates PNG data at a third of the time of stb's own compressor, and
// smaller; at level 3 a 1280 x 720 frame takes about 40 ms.
static unsigned char* deflateWithZlib(unsigned char* data, int length, int* outLength, int) {
    uLongf size = compressBound(uLong(length));
    auto* out = static_cast<unsigned char*>(std::malloc(size));
    if (!out) return nullptr;
    if (compress2(out, &size, data, uLong(length), 3) != Z_OK) {
        std::free(out);
        return nullptr;
    }
    *outLength = int(size);
    return out;
}

#define STBIW_ZLIB_COMPRESS deflateWithZlib
#define STB_IMAGE_WRITE_IMPLEMENTATION
#define STBI_WRITE_NO_STDIO
#include <stb_image_write.h>

static bool hasFrameField(const std::string& output) { return output.find('%') != std::string::npos; }

std::string pngFrameName(const std::string& output, int64_t frame, bool sequence) {
    if (hasFrameField(output)) {
        // The field was checked (checkPngFrameField): one %d, of a width
        // that a frame number can have. It is formatted as the long long
        // that the frame number is.
        std::string format = output;
        format.insert(format.find('d', format.find('%')), "ll");
        int length = std::snprintf(nullptr, 0, format.c_str(), static_cast<long long>(frame));
        std::string name(size_t(std::max(length, 0)), '\0');
        std::snprintf(name.data(), name.size() + 1, format.c_str(), static_cast<long long>(frame));
        return name;
    }
    if (!sequence) return output;
    char number[32];
    std::snprintf(number, sizeof number, "-%06lld", static_cast<long long>(frame));
    return output.substr(0, output.size() - 4) + number + output.substr(output.size() - 4);
}


namespace {
class PngSink : public FrameSink {
public:
    PngSink(const std::string& output, int width, int height, const FramePlan& plan, bool replace)
        : FrameSink(width, height, 2, 4), output_(output), plan_(plan), sequence_(plan.writtenCount() > 1),
          replace_(replace) {
        // One filter for every row (Paeth) instead of trying all five: as
        // small with zlib, and the trials were most of the remaining time.
        stbi_write_force_png_filter = 4;
    }

    bool begin(std::string& error) override {
        // Every name the plan will write is looked at before the first frame
        // is drawn (as far as a few seconds allow); a name that turns up
        // later still stops the capture when its frame is written.
        std::vector<int64_t> frames = plan_.stills;
        for (int64_t frame = plan_.first; plan_.stills.empty() && frame < std::min(plan_.end, plan_.first + 200000);
             ++frame)
            frames.push_back(frame);
        for (int64_t frame : frames)
            if (!outputNameUsable(pngFrameName(output_, frame, sequence_), replace_, error)) return false;
        return probeWritable(pngFrameName(output_, plan_.lastFrame(), sequence_), error) && FrameSink::begin(error);
    }

    std::string abandon() override {
        FrameSink::abandon();
        return files_.removeAll();
    }

protected:
    bool write(int64_t frame, const uint8_t* rgb, std::string& error) override {
        SinkTimes spent;
        double start = threadCpuSeconds();
        std::string name = pngFrameName(output_, frame, sequence_);
        std::string temporary;
        int fd = files_.createTemporary(name, ".part", temporary, error);
        if (fd < 0) return false;
        struct Target {
            int fd;
            bool ok;
        } target{fd, true};
        auto sink = [](void* context, void* data, int size) {
            auto* t = static_cast<Target*>(context);
            if (t->ok) t->ok = writeAll(t->fd, data, size_t(size));
        };
        // The rows come bottom first: the encoder starts at the last one and
        // steps back a row at a time, so nothing is copied to flip them.
        const int stride = width_ * 3;
        const uint8_t* topRow = rgb + size_t(height_ - 1) * size_t(stride);
        int encoded = stbi_write_png_to_func(sink, &target, width_, height_, 3, topRow, -stride);
        bool ok = encoded != 0 && target.ok;
        if (::close(fd) != 0) ok = false;
        if (!ok) error = "cannot write " + errnoText(temporary);
        if (ok) ok = files_.finish(temporary, name, replace_, error);
        if (!ok) files_.removeTemporary(temporary);
        spent.writing = threadCpuSeconds() - start;
        addTimes(spent);
        return ok;
    }

private:
    std::string output_;
    FramePlan plan_;
    bool sequence_;
    bool replace_;
    OwnedFiles files_;
};
}  // namespace

std::unique_ptr<FrameSink> makePngSink(const std::string& output, int width, int height, const FramePlan& plan,
                                       bool replace) {
    return std::make_unique<PngSink>(output, width, height, plan, replace);
}
