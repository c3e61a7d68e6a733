#include "tools/capture/png_sink.h"

#include <fcntl.h>
#include <unistd.h>

#include <cctype>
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
        char name[4096];
        std::snprintf(name, sizeof name, output.c_str(), static_cast<long long>(frame));
        return name;
    }
    if (!sequence) return output;
    char number[32];
    std::snprintf(number, sizeof number, "-%06lld", static_cast<long long>(frame));
    return output.substr(0, output.size() - 4) + number + output.substr(output.size() - 4);
}

// A %d field for the frame number with an optional zero flag and width,
// and no other conversion; anything else could make snprintf misbehave.
static bool validFrameField(const std::string& output) {
    size_t p = output.find('%');
    if (p == std::string::npos) return true;
    size_t i = p + 1;
    if (i < output.size() && output[i] == '0') ++i;
    while (i < output.size() && std::isdigit(static_cast<unsigned char>(output[i]))) ++i;
    if (i >= output.size() || output[i] != 'd') return false;
    return output.find('%', i) == std::string::npos;
}

namespace {
class PngSink : public FrameSink {
public:
    PngSink(const std::string& output, int width, int height, bool sequence)
        : FrameSink(width, height, 2, 4), output_(output), sequence_(sequence) {
        // One filter for every row (Paeth) instead of trying all five: as
        // small with zlib, and the trials were most of the remaining time.
        stbi_write_force_png_filter = 4;
    }

    bool begin(std::string& error) override {
        if (!validFrameField(output_)) {
            error = "--output: only one %d field (like %05d) may stand in a PNG name: " + output_;
            return false;
        }
        std::string first = pngFrameName(output_, 0, sequence_);
        // printf fields widen the name as they will; the long form is used.
        return probeWritable(hasFrameField(output_) ? pngFrameName(output_, 999999, true) : first, error) &&
               FrameSink::begin(error);
    }

protected:
    bool write(int64_t frame, const uint8_t* rgb, std::string& error) override {
        SinkTimes spent;
        double start = threadCpuSeconds();
        std::string name = pngFrameName(output_, frame, sequence_);
        std::string temporary = name + ".part";
        int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (fd < 0) {
            error = "cannot write " + errnoText(temporary);
            return false;
        }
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
        if (ok && std::rename(temporary.c_str(), name.c_str()) != 0) ok = false;
        if (!ok) {
            error = "cannot write " + errnoText(name);
            ::unlink(temporary.c_str());
        }
        spent.writing = threadCpuSeconds() - start;
        addTimes(spent);
        return ok;
    }

private:
    std::string output_;
    bool sequence_;
};
}  // namespace

std::unique_ptr<FrameSink> makePngSink(const std::string& output, int width, int height, bool sequence) {
    return std::make_unique<PngSink>(output, width, height, sequence);
}
