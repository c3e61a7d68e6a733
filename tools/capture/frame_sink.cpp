#include "tools/capture/frame_sink.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <zlib.h>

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

#include "shell/mp3_decoder.h"

extern char** environ;

FrameSink::FrameSink(int width, int height, int workers, int depth)
    : width_(width), height_(height), workerCount_(workers), buffers_(size_t(depth)) {
    for (auto& b : buffers_) {
        b.resize(size_t(width) * size_t(height) * 4);
        free_.push_back(b.data());
    }
}

FrameSink::~FrameSink() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stopping_ = true;
        queue_.clear();
    }
    changed_.notify_all();
    for (auto& t : workers_) t.join();
}

bool FrameSink::begin(std::string&) {
    for (int i = 0; i < workerCount_; ++i) workers_.emplace_back([this] { work(); });
    return true;
}

uint8_t* FrameSink::acquire() {
    std::unique_lock<std::mutex> lock(mutex_);
    changed_.wait(lock, [this] { return !free_.empty() || !error_.empty(); });
    if (free_.empty()) {  // failed: the frame will be dropped anyway
        scratch_.resize(buffers_[0].size());
        return scratch_.data();
    }
    uint8_t* b = free_.back();
    free_.pop_back();
    return b;
}

void FrameSink::submit(int64_t frame, uint8_t* rgba) {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (!error_.empty()) {
            if (rgba != scratch_.data()) free_.push_back(rgba);
            return;
        }
        queue_.emplace_back(frame, rgba);
    }
    changed_.notify_all();
}

void FrameSink::work() {
    for (;;) {
        std::pair<int64_t, uint8_t*> job;
        bool failedBefore = false;
        {
            std::unique_lock<std::mutex> lock(mutex_);
            changed_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
            if (queue_.empty()) return;
            job = queue_.front();
            queue_.pop_front();
            failedBefore = !error_.empty();
        }
        std::string error;
        bool ok = !failedBefore && write(job.first, job.second, error);
        {
            std::lock_guard<std::mutex> lock(mutex_);
            free_.push_back(job.second);
            if (!ok && error_.empty()) {
                error_ = error.empty() ? "writing stopped" : error;
                queue_.clear();
            }
        }
        changed_.notify_all();
    }
}

void FrameSink::fail(const std::string& error) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (error_.empty()) error_ = error;
}

bool FrameSink::failed(std::string& error) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (error_.empty()) return false;
    error = error_;
    return true;
}

bool FrameSink::drain(std::string& error) {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stopping_ = true;
    }
    changed_.notify_all();
    for (auto& t : workers_) t.join();
    workers_.clear();
    return !failed(error);
}

bool FrameSink::finish(const Soundtrack&, std::string& error) { return drain(error); }

void FrameSink::abandon() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        queue_.clear();
        if (error_.empty()) error_ = "abandoned";
    }
    std::string ignored;
    drain(ignored);
}

void rgbaBottomUpToRgb(const uint8_t* rgba, int width, int height, uint8_t* rgb) {
    for (int y = 0; y < height; ++y) {
        const uint8_t* from = rgba + size_t(height - 1 - y) * size_t(width) * 4;
        uint8_t* to = rgb + size_t(y) * size_t(width) * 3;
        for (int x = 0; x < width; ++x, from += 4, to += 3) {
            to[0] = from[0];
            to[1] = from[1];
            to[2] = from[2];
        }
    }
}

static std::string errnoText(const std::string& path) { return path + ": " + std::strerror(errno); }

// Writes all of `size` bytes to a descriptor; false on any error.
static bool writeAll(int fd, const void* data, size_t size) {
    const char* p = static_cast<const char*>(data);
    while (size > 0) {
        ssize_t n = ::write(fd, p, size);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        p += n;
        size -= size_t(n);
    }
    return true;
}

// Creates and removes a file next to `path`, so that an unwritable output
// is found before any frame is drawn.
static bool probeWritable(const std::string& path, std::string& error) {
    std::string probe = path + ".part";
    int fd = ::open(probe.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0644);
    if (fd < 0 && errno == EEXIST) fd = ::open(probe.c_str(), O_WRONLY | O_TRUNC);
    if (fd < 0) {
        error = "cannot write " + errnoText(probe);
        return false;
    }
    ::close(fd);
    ::unlink(probe.c_str());
    return true;
}

// ---- PNG ------------------------------------------------------------------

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
    bool write(int64_t frame, const uint8_t* rgba, std::string& error) override {
        thread_local std::vector<uint8_t> rgb;
        rgb.resize(size_t(width_) * size_t(height_) * 3);
        rgbaBottomUpToRgb(rgba, width_, height_, rgb.data());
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
        int encoded = stbi_write_png_to_func(sink, &target, width_, height_, 3, rgb.data(), width_ * 3);
        bool ok = encoded != 0 && target.ok;
        if (::close(fd) != 0) ok = false;
        if (ok && std::rename(temporary.c_str(), name.c_str()) != 0) ok = false;
        if (!ok) {
            error = "cannot write " + errnoText(name);
            ::unlink(temporary.c_str());
        }
        return ok;
    }

private:
    std::string output_;
    bool sequence_;
};

class DiscardingSink : public FrameSink {
public:
    DiscardingSink(int width, int height) : FrameSink(width, height, 1, 3) {}

protected:
    bool write(int64_t, const uint8_t*, std::string&) override { return true; }
};
}  // namespace

std::unique_ptr<FrameSink> makePngSink(const std::string& output, int width, int height, bool sequence) {
    return std::make_unique<PngSink>(output, width, height, sequence);
}

std::unique_ptr<FrameSink> makeDiscardingSink(int width, int height) {
    return std::make_unique<DiscardingSink>(width, height);
}

// ---- ffmpeg -----------------------------------------------------------------

std::string findOnPath(const char* name) {
    const char* path = std::getenv("PATH");
    if (!path) return "";
    std::string dirs = path;
    size_t start = 0;
    while (start <= dirs.size()) {
        size_t end = dirs.find(':', start);
        if (end == std::string::npos) end = dirs.size();
        std::string dir = dirs.substr(start, end - start);
        std::string candidate = (dir.empty() ? "." : dir) + "/" + name;
        struct stat st;
        if (::stat(candidate.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::access(candidate.c_str(), X_OK) == 0)
            return candidate;
        start = end + 1;
    }
    return "";
}

// Starts a program; its standard input is the returned descriptor when
// `pipeInput` is set (else -1). The pid is 0 when it could not start.
static pid_t startProgram(const std::vector<std::string>& args, bool pipeInput, int& inputFd) {
    std::vector<char*> argv;
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    int fds[2] = {-1, -1};
    inputFd = -1;
    if (pipeInput) {
        if (::pipe2(fds, O_CLOEXEC) != 0) return 0;
        posix_spawn_file_actions_adddup2(&actions, fds[0], 0);
    } else {
        posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    }
    pid_t pid = 0;
    if (posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ) != 0) pid = 0;
    posix_spawn_file_actions_destroy(&actions);
    if (pipeInput) {
        ::close(fds[0]);
        if (pid == 0) {
            ::close(fds[1]);
        } else {
            inputFd = fds[1];
        }
    }
    return pid;
}

static bool waitForProgram(pid_t pid) {
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR) return false;
    }
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

static const char* containerFormat(const std::string& output) {
    std::string ext = output.substr(output.size() - 4);
    for (char& c : ext) c = char(std::tolower(static_cast<unsigned char>(c)));
    if (ext == ".mkv") return "matroska";
    if (ext == ".mov") return "mov";
    return "mp4";
}

namespace {
class VideoSink : public FrameSink {
public:
    VideoSink(const std::string& output, int width, int height, Rational rate)
        : FrameSink(width, height, 1, 4), output_(output), rate_(rate) {}

    ~VideoSink() override { removeTemporaries(); }

    bool begin(std::string& error) override {
        ffmpeg_ = findOnPath("ffmpeg");
        if (ffmpeg_.empty()) {
            error = "ffmpeg is not installed (needed for video; PNG output works without it)";
            return false;
        }
        if (!probeWritable(output_, error)) return false;
        pictureFile_ = output_ + ".picture.part";
        std::string size = std::to_string(width_) + "x" + std::to_string(height_);
        std::vector<std::string> args = {
            ffmpeg_, "-hide_banner", "-loglevel", "error", "-y",
            "-f", "rawvideo", "-pix_fmt", "rgb24", "-video_size", size,
            "-framerate", formatRational(rate_), "-i", "pipe:0",
            "-vf", "scale=out_color_matrix=bt709:out_range=tv,format=yuv420p",
            "-c:v", "libx264", "-preset", "veryfast", "-crf", "18",
            "-colorspace", "bt709", "-color_primaries", "bt709", "-color_trc", "bt709",
            "-f", containerFormat(output_), pictureFile_};
        ffmpegPid_ = startProgram(args, true, pipe_);
        if (ffmpegPid_ == 0) {
            error = "cannot start " + ffmpeg_;
            return false;
        }
        return FrameSink::begin(error);
    }

    bool finish(const Soundtrack& soundtrack, std::string& error) override {
        bool ok = drain(error);
        if (!closePicture() && ok) {
            error = "ffmpeg failed to encode the video";
            ok = false;
        }
        if (ok) ok = soundtrack.music ? muxSoundtrack(soundtrack, error) : renameInto(pictureFile_, error);
        removeTemporaries();
        return ok;
    }

    void abandon() override {
        FrameSink::abandon();
        closePicture();
        removeTemporaries();
    }

protected:
    bool write(int64_t, const uint8_t* rgba, std::string& error) override {
        rgb_.resize(size_t(width_) * size_t(height_) * 3);
        rgbaBottomUpToRgb(rgba, width_, height_, rgb_.data());
        if (!writeAll(pipe_, rgb_.data(), rgb_.size())) {
            error = "ffmpeg stopped taking frames";
            return false;
        }
        return true;
    }

private:
    bool closePicture() {
        if (pipe_ >= 0) ::close(pipe_);
        pipe_ = -1;
        bool ok = ffmpegPid_ != 0 && waitForProgram(ffmpegPid_);
        ffmpegPid_ = 0;
        return ok;
    }

    bool renameInto(const std::string& from, std::string& error) {
        if (std::rename(from.c_str(), output_.c_str()) != 0) {
            error = "cannot write " + errnoText(output_);
            return false;
        }
        return true;
    }

    bool muxSoundtrack(const Soundtrack& soundtrack, std::string& error) {
        soundFile_ = output_ + ".sound.part";
        if (!writeSoundtrackWav(soundtrack, soundFile_, error)) return false;
        muxedFile_ = output_ + ".part";
        std::vector<std::string> args = {
            ffmpeg_, "-hide_banner", "-loglevel", "error", "-nostdin", "-y",
            "-i", pictureFile_, "-f", "wav", "-i", soundFile_,
            "-map", "0:v:0", "-map", "1:a:0", "-c:v", "copy", "-c:a", "aac", "-b:a", "192k",
            "-f", containerFormat(output_), muxedFile_};
        int unused = -1;
        pid_t pid = startProgram(args, false, unused);
        if (pid == 0 || !waitForProgram(pid)) {
            error = "ffmpeg failed to add the music to the video";
            return false;
        }
        return renameInto(muxedFile_, error);
    }

    void removeTemporaries() {
        for (const std::string* f : {&pictureFile_, &soundFile_, &muxedFile_})
            if (!f->empty()) ::unlink(f->c_str());
    }

    std::string output_;
    Rational rate_;
    std::string ffmpeg_;
    std::string pictureFile_, soundFile_, muxedFile_;
    pid_t ffmpegPid_ = 0;
    int pipe_ = -1;
    std::vector<uint8_t> rgb_;
};
}  // namespace

std::unique_ptr<FrameSink> makeVideoSink(const std::string& output, int width, int height, Rational rate) {
    return std::make_unique<VideoSink>(output, width, height, rate);
}

// ---- the soundtrack -------------------------------------------------------------

static void putLittle(std::vector<uint8_t>& out, uint32_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) out.push_back(uint8_t(value >> (8 * i)));
}

bool writeSoundtrackWav(const Soundtrack& s, const std::string& path, std::string& error) {
    const int64_t first = frameToSample(s.firstFrame, s.rate, soundtrackRate);
    const int64_t end = frameToSample(s.endFrame, s.rate, soundtrackRate);
    const int64_t play = s.playFrame >= 0 ? frameToSample(s.playFrame, s.rate, soundtrackRate) : end;
    const int64_t stop = s.stopFrame >= 0 ? frameToSample(s.stopFrame, s.rate, soundtrackRate) : end;
    const int64_t musicFrames = s.music ? s.music->frames() : 0;
    const uint32_t dataBytes = uint32_t((end - first) * 4);

    std::vector<uint8_t> header;
    header.insert(header.end(), {'R', 'I', 'F', 'F'});
    putLittle(header, 36 + dataBytes, 4);
    header.insert(header.end(), {'W', 'A', 'V', 'E', 'f', 'm', 't', ' '});
    putLittle(header, 16, 4);
    putLittle(header, 1, 2);  // integer samples
    putLittle(header, 2, 2);
    putLittle(header, soundtrackRate, 4);
    putLittle(header, soundtrackRate * 4, 4);
    putLittle(header, 4, 2);
    putLittle(header, 16, 2);
    header.insert(header.end(), {'d', 'a', 't', 'a'});
    putLittle(header, dataBytes, 4);

    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd < 0) {
        error = "cannot write " + errnoText(path);
        return false;
    }
    bool ok = writeAll(fd, header.data(), header.size());
    std::vector<int16_t> chunk;
    for (int64_t at = first; ok && at < end;) {
        int64_t n = std::min<int64_t>(end - at, 65536);
        chunk.assign(size_t(n) * 2, 0);
        for (int64_t i = 0; i < n; ++i) {
            int64_t sample = at + i;
            if (musicFrames == 0 || sample < play || sample >= stop) continue;
            // The stream loops, as the live one does.
            int64_t from = (sample - play) % musicFrames;
            chunk[size_t(i) * 2] = s.music->samples[size_t(from) * 2];
            chunk[size_t(i) * 2 + 1] = s.music->samples[size_t(from) * 2 + 1];
        }
        // WAV is little-endian, as is every machine this runs on.
        ok = writeAll(fd, chunk.data(), chunk.size() * 2);
        at += n;
    }
    if (::close(fd) != 0) ok = false;
    if (!ok) {
        error = "cannot write " + errnoText(path);
        ::unlink(path.c_str());
    }
    return ok;
}
