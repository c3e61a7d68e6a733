// A video's frames through ffmpeg: ffprobe reads its size and rate, ffmpeg
// decodes every frame, none repeated or dropped, to raw RGB on a pipe.
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <sstream>

#include "tools/capture/child_process.h"
#include "tools/flashes/frame_source.h"

// Reads until `size` bytes or the end; the number of bytes read, or -1.
static ssize_t readFully(int fd, uint8_t* data, size_t size) {
    // Loops because a pipe read may return fewer bytes than asked. EINTR retries the read, and the
    // end of the stream returns the short count so far.
    size_t done = 0;
    while (done < size) {
        ssize_t n = ::read(fd, data + done, size - done);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return -1;
        if (n == 0) break;
        done += size_t(n);
    }
    return ssize_t(done);
}

// ffprobe's "width=320", "height=240", "avg_frame_rate=30/1" lines.
static bool probe(const std::string& ffprobe, const std::string& path, FrameSource& source) {
    int fd = -1;
    pid_t pid = startProgramReading({ffprobe, "-v", "error", "-select_streams", "v:0", "-show_entries",
                                     "stream=width,height,avg_frame_rate", "-of", "default=noprint_wrappers=1",
                                     path},
                                    true, fd);
    // A pid of 0 means ffprobe could not be started.
    if (pid == 0) return false;
    std::string text;
    char buffer[4096];
    ssize_t n;
    while ((n = readFully(fd, reinterpret_cast<uint8_t*>(buffer), sizeof buffer)) > 0) text.append(buffer, size_t(n));
    ::close(fd);
    // The output is read to its end before waiting, and a failed exit from ffprobe rejects the
    // file.
    if (!waitForProgram(pid)) return false;
    std::istringstream lines(text);
    std::string line;
    while (std::getline(lines, line)) {
        const size_t equals = line.find('=');
        if (equals == std::string::npos) continue;
        const std::string key = line.substr(0, equals), value = line.substr(equals + 1);
        // atoi gives 0 for text that is not a number, and the size check at the end then rejects
        // the file.
        if (key == "width") source.width = std::atoi(value.c_str());
        if (key == "height") source.height = std::atoi(value.c_str());
        if (key == "avg_frame_rate") {
            auto rate = parseRational(value);
            // A rate that does not parse, or whose numerator is 0, leaves ownRate untouched.
            if (rate && rate->num > 0) source.ownRate = rate;
        }
    }
    return source.width > 0 && source.height > 0;
}

namespace {
class VideoFrames : public FrameSource {
public:
    // The pipe is closed before the wait. A still-running ffmpeg then gets a broken pipe on its
    // next write, instead of blocking the wait while it fills the pipe.
    ~VideoFrames() override {
        if (fd_ >= 0) ::close(fd_);
        if (pid_ != 0) waitForProgram(pid_);
    }

    bool start(const std::string& ffmpeg, const std::string& path) {
        path_ = path;
        // Passthrough frame timing keeps the decoded frames as they are. The rgb24 raw output on
        // pipe:1 arrives at fd_ as packed 3-byte pixels.
        pid_ = startProgramReading({ffmpeg, "-v", "error", "-nostdin", "-i", path, "-map", "0:v:0", "-fps_mode",
                                    "passthrough", "-f", "rawvideo", "-pix_fmt", "rgb24", "pipe:1"},
                                   false, fd_);
        return pid_ != 0;
    }

    bool next(std::vector<uint8_t>& rgb, std::string& error) override {
        if (pid_ == 0) return false;
        // One frame is width × height × 3 bytes, with the sizes taken from the probe.
        rgb.resize(size_t(width) * size_t(height) * 3);
        const ssize_t n = readFully(fd_, rgb.data(), rgb.size());
        // Anything short of a full frame ends the stream. The pipe is closed and ffmpeg reaped,
        // and pid_ is reset so that later calls return false and the destructor does not wait
        // again.
        if (n == ssize_t(rgb.size())) return true;
        ::close(fd_);
        fd_ = -1;
        const bool decoded = waitForProgram(pid_);
        pid_ = 0;
        // A clean end is a successful exit with no byte of a new frame read; it returns false with
        // the error left empty. A failed exit is reported ahead of a partial frame.
        if (!decoded) {
            error = path_ + ": ffmpeg could not decode the whole video";
        } else if (n != 0) {
            error = path_ + ": the video ended in the middle of a frame";
        }
        return false;
    }

private:
    std::string path_;
    pid_t pid_ = 0;
    int fd_ = -1;
};
}  // namespace

// The checks run from cheapest to costliest: the file exists, both tools are found, the probe
// gives a size and rate, and then the decoder starts.
std::unique_ptr<FrameSource> openVideo(const std::string& path, std::string& error) {
    std::error_code ignored;
    if (!std::filesystem::is_regular_file(path, ignored)) {
        error = path + ": no such file";
        return nullptr;
    }
    const std::string ffprobe = findOnPath("ffprobe"), ffmpeg = findOnPath("ffmpeg");
    if (ffprobe.empty() || ffmpeg.empty()) {
        error = "reading a video needs ffmpeg and ffprobe, which are not on PATH (tools/setup.sh installs them)";
        return nullptr;
    }
    auto video = std::make_unique<VideoFrames>();
    // The probe writes the width, height and ownRate into the new source before decoding begins.
    if (!probe(ffprobe, path, *video)) {
        error = path + ": not a video that ffmpeg can read";
        return nullptr;
    }
    if (!video->start(ffmpeg, path)) {
        error = "ffmpeg could not be started";
        return nullptr;
    }
    return video;
}
