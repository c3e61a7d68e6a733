/*
 * Encodes captured frames to a video by piping raw RGB to an ffmpeg child process, which writes
 * H.264 into a temporary picture file. begin() finds ffmpeg, checks the output name, creates that
 * temporary and starts the encoder, and write() streams each frame into the pipe. finish() drains,
 * closes the pipe and waits for the encoder. Without music it renames the picture into place; with
 * music it writes a WAV and runs a second ffmpeg that muxes both into another temporary, which is
 * renamed instead. Temporaries are tracked through OwnedFiles and removed on finish, abandon and
 * destruction.
 */
#include "tools/capture/video_sink.h"

#include <unistd.h>

#include <cctype>
#include <cstdio>
#include <vector>

#include "tools/capture/child_process.h"
#include "tools/capture/output_file.h"
#include "tools/capture/readback.h"
#include "tools/capture/soundtrack.h"
#include "tools/capture/stopwatch.h"

// Picks ffmpeg's -f muxer from the last four characters of the output name, case-insensitively;
// anything other than .mkv or .mov becomes mp4. The name needs at least four characters for the
// substr.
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
    VideoSink(const std::string& output, int width, int height, Rational rate, bool replace)
        : FrameSink(width, height, 1, 4), output_(output), rate_(rate), replace_(replace) {}

    ~VideoSink() override { removeTemporaries(); }

    bool begin(std::string& error) override {
        // An empty result means ffmpeg was not found on PATH.
        ffmpeg_ = findOnPath("ffmpeg");
        if (ffmpeg_.empty()) {
            error = "ffmpeg is not installed (needed for video; PNG output works without it)";
            return false;
        }
        // The picture temporary exists before ffmpeg starts and is recorded in pictureFile_, so
        // the destructor removes it if a later step fails; -y lets ffmpeg write over it.
        if (!outputNameUsable(output_, replace_, error) || !createTemporary(".picture.part", pictureFile_, error))
            return false;
        std::string size = std::to_string(width_) + "x" + std::to_string(height_);
        std::vector<std::string> args = {
            ffmpeg_, "-hide_banner", "-loglevel", "error", "-y",
            "-f", "rawvideo", "-pix_fmt", "rgb24", "-video_size", size,
            "-framerate", formatRational(rate_), "-i", "pipe:0",
            // The frames arrive bottom row first, as GL reads them; the flip
            // only points the scaler at the rows the other way round.
            "-vf", "vflip,scale=out_color_matrix=bt709:out_range=tv,format=yuv420p",
            "-c:v", "libx264", "-preset", "veryfast", "-crf", "18",
            "-colorspace", "bt709", "-color_primaries", "bt709", "-color_trc", "bt709",
            "-f", containerFormat(output_), asFile(pictureFile_)};
        // startProgram sets pipe_ to the descriptor that write() sends frames into, matching the
        // pipe:0 input; a pid of 0 means the program did not start.
        ffmpegPid_ = startProgram(args, true, pipe_);
        if (ffmpegPid_ == 0) {
            error = "cannot start " + ffmpeg_;
            return false;
        }
        // The base class begin runs only once ffmpeg is running.
        return FrameSink::begin(error);
    }

    bool finish(const Soundtrack& soundtrack, std::string& error) override {
        // drain runs first, while the pipe is still open.
        bool ok = drain(error);
        // The encoder is waited for even after a drain error, and its message replaces the error
        // only when drain succeeded.
        if (!closePicture() && ok) {
            error = "ffmpeg failed to encode the video";
            ok = false;
        }
        // Without music the encoded picture file itself takes the output name; with music it stays
        // a temporary input to the mux.
        if (ok) ok = soundtrack.music ? muxSoundtrack(soundtrack, error) : renameInto(pictureFile_, error);
        removeTemporaries();
        return ok;
    }

    // Closing the pipe and waiting lets ffmpeg exit before the files it was writing are removed;
    // the returned text comes from OwnedFiles::removeAll.
    std::string abandon() override {
        FrameSink::abandon();
        closePicture();
        return files_.removeAll();
    }

protected:
    bool write(int64_t, const uint8_t* rgb, std::string& error) override {
        SinkTimes spent;
        double start = threadCpuSeconds();
        // Only this thread's CPU time is counted as writing, so time spent blocked on a full pipe
        // adds nothing.
        bool ok = writeAll(pipe_, rgb, readbackFrameBytes(width_, height_));
        spent.writing = threadCpuSeconds() - start;
        addTimes(spent);
        if (!ok) error = "ffmpeg stopped taking frames";
        return ok;
    }

private:
    bool closePicture() {
        // Closing the write end gives ffmpeg the end of its input so it can finish the file; pipe_
        // is reset so a second call closes nothing.
        if (pipe_ >= 0) ::close(pipe_);
        pipe_ = -1;
        SinkTimes spent;
        // With no process to wait for (never started or already waited for) this reports failure;
        // the encoder's CPU time is added to the sink's times.
        bool ok = ffmpegPid_ != 0 && waitForProgram(ffmpegPid_, &spent.encoderCpu);
        addTimes(spent);
        ffmpegPid_ = 0;
        return ok;
    }

    bool renameInto(const std::string& from, std::string& error) {
        return files_.finish(from, output_, replace_, error);
    }

    // A new empty file of the capture's own, for ffmpeg to write into.
    bool createTemporary(const char* suffix, std::string& name, std::string& error) {
        // The descriptor is only needed to create the file, so it is closed at once; ffmpeg opens
        // the name itself.
        int fd = files_.createTemporary(output_, suffix, name, error);
        if (fd < 0) return false;
        ::close(fd);
        return true;
    }

    // ffmpeg reads a name as a protocol ("pipe:1", "http:...") or, with a
    // dash in front, as an option; "file:" makes any name a plain file.
    static std::string asFile(const std::string& path) { return "file:" + path; }

    bool muxSoundtrack(const Soundtrack& soundtrack, std::string& error) {
        // Order: the sound temporary, the WAV written into it, then the muxed temporary; on a
        // failure, error holds the failing step's message.
        if (!createTemporary(".sound.part", soundFile_, error) ||
            !writeSoundtrackWav(soundtrack, soundFile_, error) || !createTemporary(".part", muxedFile_, error))
            return false;
        // The video stream is copied without re-encoding and the WAV's first audio stream is
        // encoded as AAC at 192 kb/s; -nostdin keeps this run from reading standard input.
        std::vector<std::string> args = {
            ffmpeg_, "-hide_banner", "-loglevel", "error", "-nostdin", "-y",
            "-i", asFile(pictureFile_), "-f", "wav", "-i", asFile(soundFile_),
            "-map", "0:v:0", "-map", "1:a:0", "-c:v", "copy", "-c:a", "aac", "-b:a", "192k",
            "-f", containerFormat(output_), asFile(muxedFile_)};
        // No pipe is asked for, so this descriptor stays unused.
        int unused = -1;
        pid_t pid = startProgram(args, false, unused);
        if (pid == 0 || !waitForProgram(pid)) {
            error = "ffmpeg failed to add the music to the video";
            return false;
        }
        return renameInto(muxedFile_, error);
    }

    // Leaves the output, once it has its final name.
    void removeTemporaries() {
        // Each recorded temporary is removed and its name cleared, so a later call, such as the
        // destructor after finish, removes nothing twice.
        for (std::string* f : {&pictureFile_, &soundFile_, &muxedFile_}) {
            if (!f->empty()) files_.removeTemporary(*f);
            f->clear();
        }
    }

    std::string output_;
    Rational rate_;
    bool replace_;
    OwnedFiles files_;
    std::string ffmpeg_;
    std::string pictureFile_, soundFile_, muxedFile_;
    pid_t ffmpegPid_ = 0;
    int pipe_ = -1;
};
}  // namespace

std::unique_ptr<FrameSink> makeVideoSink(const std::string& output, int width, int height, Rational rate,
                                         bool replace) {
    return std::make_unique<VideoSink>(output, width, height, rate, replace);
}
