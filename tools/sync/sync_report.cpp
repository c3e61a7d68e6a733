// Measures how closely the show's music position followed the sound that was
// heard, from a recording of what the sink played (record_sink's PREFIX.raw
// and PREFIX.stamps), the show's sync log (CINDERVEIL_SYNC_LOG) and the
// decoded track, all 16-bit stereo at 44100 Hz.
//
//   sync_report TRACK.raw PREFIX LOG [--heard-after-ms L] [--bound-ms B]
//               [--silent-within-ms S]
//
// The recording is matched against the track in windows of 100 ms every
// 100 ms (where it is not silent): each match gives the track frame that the
// sink played at that wall time. Printed, one "name value" per line:
//   windows, gaps, underruns
//                     matched windows; how many broke the order (a jump of
//                     more than 1 ms between neighbours that skipped or
//                     repeated the track); how many times the output ran dry
//                     (the track resumed where it stopped after silence)
//   dropped           how many times at most one server quantum (6 ms) of
//                     the track went missing: PipeWire's graph running late
//                     on a busy machine
//   offset_ms_mean, offset_ms_sd, offset_ms_max, frames
//                     the show's position minus the heard position, over the
//                     log's reads that fall within the recording (positive:
//                     the pictures ran ahead of the sound)
//   silent_after_release_ms
//                     from the log's release to the last sound in the
//                     recording (negative when silent before it)
// L: the sound reaches the listener L ms after the recording (a sink whose
// delay comes after the monitor). Exits 1 when the order is broken, when the
// mean offset is beyond ±B ms, or when the sound outlasts the release by more
// than S ms; 2 for bad input.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace {

constexpr int rate = 44100;
constexpr int window = rate / 10;          // 100 ms
constexpr int envelopeBlock = 44;          // about 1 ms
constexpr double silence = 64.0;           // the loudest sample counted as silence
// PipeWire's graph, starved of the processor, loses one quantum of a
// stream (256 frames here) instead of going silent.
constexpr long droppedQuantum = 265;

std::vector<float> readMono(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    std::vector<float> mono;
    int16_t frame[2];
    while (file.read(reinterpret_cast<char*>(frame), sizeof frame))
        mono.push_back(0.5f * (float(frame[0]) + float(frame[1])));
    return mono;
}

std::vector<float> envelope(const std::vector<float>& samples) {
    std::vector<float> blocks(samples.size() / envelopeBlock);
    for (size_t b = 0; b < blocks.size(); ++b) {
        float sum = 0.0f;
        for (int i = 0; i < envelopeBlock; ++i) sum += std::fabs(samples[b * envelopeBlock + i]);
        blocks[b] = sum / envelopeBlock;
    }
    return blocks;
}

// Normalised correlation of a[aStart..] and b[bStart..] over `length`.
double correlation(const std::vector<float>& a, size_t aStart, const std::vector<float>& b, size_t bStart,
                   size_t length) {
    double ab = 0, aa = 0, bb = 0;
    for (size_t i = 0; i < length; ++i) {
        double x = a[aStart + i], y = b[bStart + i];
        ab += x * y;
        aa += x * x;
        bb += y * y;
    }
    return aa > 0 && bb > 0 ? ab / std::sqrt(aa * bb) : 0.0;
}

double peak(const std::vector<float>& samples, size_t start, size_t length) {
    float loudest = 0.0f;
    for (size_t i = start; i < start + length && i < samples.size(); ++i)
        loudest = std::max(loudest, std::fabs(samples[i]));
    return loudest;
}

// The track frame whose window correlates best with the recording's window
// at `at`, among frames first..last; nothing when none matches well.
std::optional<long> bestFrame(const std::vector<float>& track, const std::vector<float>& recording, size_t at,
                              long first, long last) {
    double best = -1.0;
    long found = -1;
    for (long f = std::max(0L, first); f <= last && size_t(f) + window <= track.size(); ++f) {
        double c = correlation(recording, at, track, size_t(f), window);
        if (c > best) best = c, found = f;
    }
    if (found < 0 || best < 0.9) return std::nullopt;
    return found;
}

// The track frame that recording frame `at` holds, within `searchFrames` of
// `expected`: for a wide search first among the envelope's blocks, then to
// the frame near the best block; for a narrow one on the samples alone,
// so that a note repeating every few milliseconds cannot pull the match
// off by a period.
std::optional<long> matchWindow(const std::vector<float>& track, const std::vector<float>& trackEnvelope,
                                const std::vector<float>& recording, const std::vector<float>& recordingEnvelope,
                                size_t at, long expected, long searchFrames) {
    if (searchFrames <= rate / 40)
        return bestFrame(track, recording, at, expected - searchFrames, expected + searchFrames);
    const size_t blocks = window / envelopeBlock;
    const size_t atBlock = at / envelopeBlock;
    if (atBlock + blocks > recordingEnvelope.size() || trackEnvelope.size() < blocks) return std::nullopt;
    long first = std::max(0L, (expected - searchFrames) / envelopeBlock);
    long last = std::min(long(trackEnvelope.size() - blocks), (expected + searchFrames) / envelopeBlock);
    double best = -1.0;
    long bestBlock = -1;
    for (long b = first; b <= last; ++b) {
        double c = correlation(recordingEnvelope, atBlock, trackEnvelope, size_t(b), blocks);
        if (c > best) best = c, bestBlock = b;
    }
    if (bestBlock < 0) return std::nullopt;
    // The envelope of a beat repeats every few hundred frames, so its best
    // block may be a beat off: the samples decide within 30 ms of it.
    const long centre = bestBlock * envelopeBlock + long(at % envelopeBlock);
    return bestFrame(track, recording, at, centre - rate / 33, centre + rate / 33);
}

// The longest run of silent frames in recording[first, last).
long longestSilence(const std::vector<float>& recording, size_t first, size_t last) {
    long longest = 0, run = 0;
    for (size_t i = first; i < last && i < recording.size(); ++i) {
        run = std::fabs(recording[i]) <= 2.0f ? run + 1 : 0;
        longest = std::max(longest, run);
    }
    return longest;
}

struct Stamp {
    double frame, wall;
};

struct LogRead {
    double wall, position;
};

} // namespace

int main(int argc, char** argv) {
    if (argc < 4) {
        std::fprintf(stderr, "usage: sync_report TRACK.raw PREFIX LOG [--heard-after-ms L] [--bound-ms B] "
                             "[--silent-within-ms S]\n");
        return 2;
    }
    double heardAfter = 0.0, bound = 5.0, silentWithin = 50.0;
    for (int i = 4; i + 1 < argc; i += 2) {
        double value = std::atof(argv[i + 1]);
        if (std::strcmp(argv[i], "--heard-after-ms") == 0) heardAfter = value / 1000.0;
        else if (std::strcmp(argv[i], "--bound-ms") == 0) bound = value;
        else if (std::strcmp(argv[i], "--silent-within-ms") == 0) silentWithin = value;
        else {
            std::fprintf(stderr, "sync_report: unknown option %s\n", argv[i]);
            return 2;
        }
    }
    const std::string prefix = argv[2];
    std::vector<float> track = readMono(argv[1]);
    std::vector<float> recording = readMono(prefix + ".raw");
    std::vector<Stamp> stamps;
    {
        std::ifstream file(prefix + ".stamps");
        Stamp s;
        while (file >> s.frame >> s.wall) stamps.push_back(s);
    }
    std::vector<LogRead> reads;  // in the order read
    double releaseWall = -1.0;
    {
        std::ifstream file(argv[3]);
        std::string line;
        while (std::getline(file, line)) {
            std::istringstream fields(line);
            std::string event;
            LogRead read{};
            fields >> event >> read.wall;
            if (event == "position" && fields >> read.position) reads.push_back(read);
            else if (event == "release" && releaseWall < 0) releaseWall = read.wall;
        }
    }
    if (track.size() < size_t(window) || recording.size() < size_t(window) || stamps.size() < 10) {
        std::fprintf(stderr, "sync_report: too little to measure (track %zu, recording %zu frames, %zu stamps)\n",
                     track.size(), recording.size(), stamps.size());
        return 2;
    }
    const double trackSeconds = double(track.size()) / rate;

    // A null sink plays at the system clock's pace, so the recording's
    // frames arrive at the nominal rate; its start is the median of what
    // each stamp says. The stamps move in steps of a few milliseconds when
    // a server changes its quantum, which a fitted line would turn into a
    // drift; the median only moves by what most stamps agree on. The line
    // through them is printed as the sink's rate, to show a sink that is
    // not keeping time.
    std::vector<double> starts;
    double meanFrame = 0, meanWall = 0;
    for (const Stamp& s : stamps) {
        starts.push_back(s.wall - s.frame / rate);
        meanFrame += s.frame;
        meanWall += s.wall;
    }
    meanFrame /= double(stamps.size());
    meanWall /= double(stamps.size());
    double covariance = 0, spread = 0;
    for (const Stamp& s : stamps) {
        covariance += (s.frame - meanFrame) * (s.wall - meanWall);
        spread += (s.frame - meanFrame) * (s.frame - meanFrame);
    }
    std::printf("sink_rate %.1f\n", spread / covariance);
    std::nth_element(starts.begin(), starts.begin() + starts.size() / 2, starts.end());
    const double secondsPerFrame = 1.0 / rate;
    const double recordingStart = starts[starts.size() / 2] + heardAfter;

    // The position that the show logged nearest a wall time: where to look
    // for a window first. Music repeats itself, so a window matched anywhere
    // in the track may land on an earlier bar that sounds the same.
    auto loggedAt = [&](double wall) -> long {
        const LogRead* nearest = nullptr;
        for (const LogRead& read : reads)
            if (read.position >= 0 && (!nearest || std::fabs(read.wall - wall) < std::fabs(nearest->wall - wall)))
                nearest = &read;
        if (!nearest || std::fabs(nearest->wall - wall) > 0.5) return -1;
        double position = nearest->position + (wall - nearest->wall);
        return position < 0 ? 0 : long(std::fmod(position, trackSeconds) * rate);
    };

    // Each loud window matched to the track near where the order puts it
    // (within half a second), the first near where the show said it was.
    const std::vector<float> trackEnvelope = envelope(track), recordingEnvelope = envelope(recording);
    struct Match {
        size_t at;
        long trackFrame;
    };
    std::vector<Match> matches;
    int gaps = 0, underruns = 0, dropped = 0;
    for (size_t at = 0; at + window <= recording.size(); at += window) {
        // Only windows loud throughout: one that holds the onset after a
        // silence (the start, an underrun) matches equally well a little
        // off, and would then look like a break in the order.
        bool loud = true;
        for (size_t part = 0; part < 10; ++part) loud = loud && peak(recording, at + part * (window / 10), window / 10) >= 4 * silence;
        if (!loud) continue;
        // Within 25 ms of where the last window puts it (a gap of the
        // sound, or a repeat, moves it by less), else near the show's word.
        long expected = -1, search = rate / 40;
        if (!matches.empty()) {
            expected = matches.back().trackFrame + long(at - matches.back().at);
            if (expected + window > long(track.size())) expected = -1;  // the loop's restart
        }
        std::optional<long> frame;
        if (expected >= 0) frame = matchWindow(track, trackEnvelope, recording, recordingEnvelope, at, expected, search);
        if (!frame) {
            expected = loggedAt(recordingStart + double(at) * secondsPerFrame);
            if (expected < 0) continue;  // before the show said anything
            frame = matchWindow(track, trackEnvelope, recording, recordingEnvelope, at, expected, rate / 2);
        }
        if (!frame) continue;
        if (!matches.empty()) {
            const long length = long(track.size());
            long drift = (*frame - long(at)) - (matches.back().trackFrame - long(matches.back().at));
            drift = ((drift % length) + length + length / 2) % length - length / 2;  // across the loop's end
            if (std::labs(drift) > rate / 1000) {
                // The track fell behind the recording by a stretch of
                // silence: the output ran dry and the sound went on where it
                // stopped. Anything else skipped or repeated the track.
                const long quiet = longestSilence(recording, matches.back().at, at + window);
                if (drift < 0 && quiet >= -drift - rate / 1000) {
                    ++underruns;
                    std::printf("underrun at %.3f s of the recording: %.1f ms of silence\n", double(at) / rate,
                                1000.0 * double(-drift) / rate);
                } else if (drift > 0 && drift <= droppedQuantum) {
                    ++dropped;
                    std::printf("dropped at %.3f s of the recording: %.1f ms\n", double(at) / rate,
                                1000.0 * double(drift) / rate);
                } else {
                    ++gaps;
                    std::printf("order_break at %.3f s of the recording: %+.1f ms\n", double(at) / rate,
                                1000.0 * double(drift) / rate);
                }
            }
        }
        matches.push_back(Match{at, *frame});
    }
    std::printf("windows %zu\ngaps %d\nunderruns %d\ndropped %d\n", matches.size(), gaps, underruns, dropped);
    if (matches.empty()) {
        std::fprintf(stderr, "sync_report: the recording holds nothing of the track\n");
        return 1;
    }

    // The heard position at a wall time: from the nearest matched window.
    auto heardAt = [&](double wall) -> std::optional<double> {
        double frame = (wall - recordingStart) / secondsPerFrame;
        if (frame < double(matches.front().at) - window || frame > double(matches.back().at) + 2 * window)
            return std::nullopt;
        const Match* nearest = &matches.front();
        for (const Match& m : matches)
            if (std::fabs(double(m.at) - frame) < std::fabs(double(nearest->at) - frame)) nearest = &m;
        if (std::fabs(double(nearest->at) - frame) > window) return std::nullopt;
        return (double(nearest->trackFrame) + frame - double(nearest->at)) / rate;
    };

    std::vector<double> offsets;
    for (const LogRead& read : reads) {
        if (read.position < 0.5) continue;  // the start and a failed query
        std::optional<double> heard = heardAt(read.wall);
        if (!heard) continue;
        double offset = read.position - std::fmod(*heard, trackSeconds);
        if (offset > trackSeconds / 2) offset -= trackSeconds;   // across the loop's end
        if (offset < -trackSeconds / 2) offset += trackSeconds;
        offsets.push_back(offset * 1000.0);
        if (std::getenv("SYNC_REPORT_EACH"))
            std::printf("read %.3f position %.3f offset_ms %.2f\n", read.wall - recordingStart, read.position,
                        offset * 1000.0);
    }
    int status = gaps > 0 ? 1 : 0;
    if (offsets.empty()) {
        std::fprintf(stderr, "sync_report: no position read falls within the recording\n");
        return 1;
    }
    double mean = 0, worst = 0;
    for (double o : offsets) mean += o, worst = std::max(worst, std::fabs(o));
    mean /= double(offsets.size());
    double variance = 0;
    for (double o : offsets) variance += (o - mean) * (o - mean);
    std::printf("frames %zu\noffset_ms_mean %.2f\noffset_ms_sd %.2f\noffset_ms_max %.2f\n", offsets.size(), mean,
                std::sqrt(variance / double(offsets.size())), worst);
    if (std::fabs(mean) > bound) status = 1;

    if (releaseWall > 0) {
        double lastSound = -1.0;
        for (size_t i = recording.size(); i-- > 0;)
            if (std::fabs(recording[i]) > silence) {
                lastSound = recordingStart + double(i) * secondsPerFrame;
                break;
            }
        double after = lastSound < 0 ? -1e9 : (lastSound - releaseWall) * 1000.0;
        double recordedAfter = (recordingStart + double(recording.size()) * secondsPerFrame - releaseWall) * 1000.0;
        std::printf("silent_after_release_ms %.1f\nrecorded_after_release_ms %.1f\n", after, recordedAfter);
        if (after > silentWithin || recordedAfter < silentWithin + 200.0) status = 1;
    }
    return status;
}
