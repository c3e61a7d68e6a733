/*
 * Turns the command line into CaptureOptions. It first parses each option, then checks the options
 * together, then checks the times against the show's end and maps them to frame numbers in a
 * FramePlan. Times stay Rationals, so comparisons are exact, made by cross-multiplying in
 * __int128. The caller must call parseCaptureOptions, then checkRange with the show's end, then
 * planFrames.
 */
#include "tools/capture/options.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <climits>
#include <cstdint>
#include <cstring>

#include "gl/screen_size.h"
#include "platform/keys.h"

const char* captureUsage() {
    // Built once, because it concatenates screenSizeLimits(); the returned pointer stays valid for
    // the rest of the program.
    static const std::string text =
        "usage: cinderveil-capture [options] -o OUTPUT\n"
        "Renders the show off-screen, frame by frame, with time taken from the frame number.\n"
        "\n"
        "  -o, --output PATH   where to write (required):\n"
        "                        NAME.png  PNG stills; a %d or %05d in NAME takes the frame\n"
        "                                  number (width at most 12), otherwise a sequence\n"
        "                                  gets \"-NNNNNN\" added\n"
        "                        NAME.mp4, NAME.mkv, NAME.mov  H.264 video with the music,\n"
        "                                  through the ffmpeg program\n"
        "  -s, --size WxH      picture size, " + screenSizeLimits() + " (default 1280x720);\n"
        "                      even sides for video\n"
        "  -r, --rate R        frames per second: 60, 50, 29.97 or 30000/1001, exact\n"
        "                      (default 60; at most 1000)\n"
        "      --from T        first frame written at show time T seconds (default 0)\n"
        "      --to T          stop before show time T (default: the end of the show,\n"
        "                      four seconds after the final scene stops the music)\n"
        "      --frames N      write N frames from --from (instead of --to)\n"
        "      --frame T       one still at show time T; repeatable; PNG only\n"
        "      --key T:NAME    press key NAME at show time T (F1, Enter, Escape, ...);\n"
        "                      repeatable; Escape ends the capture there\n"
        "      --force         replace existing output files (never read-only ones)\n"
        "      --past-end      allow a range more than 60 s past the show's end (up to a day)\n"
        "  -q, --quiet         no progress bar\n"
        "  -h, --help          this text\n"
        "\n"
        "Frames before --from are still drawn, so that every frame written is exactly the\n"
        "frame of a capture from the start. Without music.mp3 in the working directory the\n"
        "video is silent. An existing file is never replaced without --force; files are\n"
        "written under temporary names and renamed when whole, and an interrupted capture\n"
        "(Ctrl-C, SIGTERM) removes everything it wrote.\n";
    return text.c_str();
}

static bool endsWith(const std::string& s, const char* suffix) {
    size_t n = std::strlen(suffix);
    if (s.size() < n) return false;
    // Only the tested string is lowercased, so suffixes must be given in lowercase; "CLIP.MP4"
    // matches ".mp4".
    return std::equal(s.end() - n, s.end(), suffix, [](char a, char b) { return std::tolower(a) == b; });
}

static bool parseTime(const std::string& text, const char* what, Rational& out, std::string& error) {
    auto r = parseRational(text);
    if (!r) {
        error = std::string(what) + ": '" + text + "' is not a time in seconds (like 12 or 30.5)";
        return false;
    }
    out = *r;
    return true;
}

static bool parseSize(const std::string& text, CaptureOptions& o, std::string& error) {
    switch (parseScreenSize(text, o.width, o.height)) {
    case ScreenSizeText::Accepted:
        return true;
    case ScreenSizeText::NotWidthByHeight:
        error = "--size: '" + text + "' is not WIDTHxHEIGHT (like 1280x720)";
        return false;
    case ScreenSizeText::OutOfRange:
        error = "--size: " + text + " is outside " + screenSizeLimits();
        return false;
    }
    return false;
}

static bool parseRate(const std::string& text, CaptureOptions& o, std::string& error) {
    // A leading minus is refused before parsing, so a negative rate gets the "above zero" message
    // rather than the format one.
    if (!text.empty() && text[0] == '-') {
        error = "--rate: the frame rate must be above zero, not " + text;
        return false;
    }
    auto r = parseRational(text);
    if (!r) {
        error = "--rate: '" + text + "' is not a frame rate (like 60, 29.97 or 30000/1001)";
        return false;
    }
    if (r->num == 0) {
        error = "--rate: the frame rate must be above zero, not " + text;
        return false;
    }
    // This compares num/den with the maximum without dividing. With the stated 1000, 1001/1 is
    // refused, while 30000/1001 passes because 30000 ≤ 1000 × 1001.
    if (r->num > maximumRate * r->den) {
        error = "--rate: " + text + " is above 1000 frames per second";
        return false;
    }
    o.rate = *r;
    return true;
}

static bool parseKey(const std::string& text, CaptureOptions& o, std::string& error) {
    // Splits at the first colon, so the time cannot contain one, but the key name may.
    size_t colon = text.find(':');
    if (colon == std::string::npos) {
        error = "--key: '" + text + "' is not TIME:KEY (like 30.5:F1)";
        return false;
    }
    KeyPress k;
    if (!parseTime(text.substr(0, colon), "--key", k.time, error)) return false;
    k.name = text.substr(colon + 1);
    k.code = virtualKeyFromName(k.name.c_str());
    // Negative means an unknown name. The capture loop indexes keyDown by this code, so it must
    // also fit in 0–255.
    if (k.code < 0 || k.code > 255) {
        error = "--key: unknown key '" + k.name + "' (try F1, Enter or Escape)";
        return false;
    }
    o.keys.push_back(k);
    return true;
}

static bool parseCount(const std::string& text, CaptureOptions& o, std::string& error) {
    // Digits only: a sign, a space or an empty value are refused here, while "0" passes and is
    // refused just below.
    if (text.empty() || text.find_first_not_of("0123456789") != std::string::npos) {
        error = "--frames: '" + text + "' is not a count of frames (like 600)";
        return false;
    }
    // A count too large for a number is as large as can be: checkRange
    // refuses it, naming the real limit.
    int64_t count = INT64_MAX;
    // A value such as 99999999999999999999 is out of range for from_chars and becomes INT64_MAX.
    if (std::from_chars(text.data(), text.data() + text.size(), count).ec != std::errc()) count = INT64_MAX;
    if (count < 1) {
        error = "--frames: the count must be at least 1, not " + text;
        return false;
    }
    o.frames = count;
    return true;
}

// One %d field for the frame number with an optional zero flag and a
// width a frame number can have, and no other conversion: anything else
// could make snprintf misbehave or give every frame the same name.
static bool checkPngFrameField(const std::string& output, std::string& error) {
    // Only the first '%' is examined; a second one anywhere after the field is refused below.
    size_t p = output.find('%');
    if (p == std::string::npos) return true;
    size_t i = p + 1;
    if (i < output.size() && output[i] == '0') ++i;
    size_t digits = i;
    while (i < output.size() && std::isdigit(static_cast<unsigned char>(output[i]))) ++i;
    // After the optional zero and the width there must be a 'd'. So "shot-%05d.png" passes, but
    // "%s", "%%" and "%5x" do not.
    if (i >= output.size() || output[i] != 'd' || output.find('%', i) != std::string::npos) {
        error = "--output: only one %d field (like %05d) may stand in a PNG name: " + output;
        return false;
    }
    // More than two width digits are refused without converting them, so a huge width cannot reach
    // stoi.
    if (i - digits > 2 || (i > digits && std::stoi(output.substr(digits, i - digits)) > widestFrameField)) {
        error = "--output: the field " + output.substr(p, i + 1 - p) + " is wider than a frame number (at most %0" +
                std::to_string(widestFrameField) + "d)";
        return false;
    }
    return true;
}

// The products of two int64 values fit in __int128; 1/3 < 1/2 because 1 × 2 < 1 × 3.
static bool less(Rational a, Rational b) { return __int128(a.num) * b.den < __int128(b.num) * a.den; }

static bool checkTogether(CaptureOptions& o, bool fromGiven, std::string& error) {
    if (o.output.empty()) {
        error = "no output given (-o NAME.png or -o NAME.mp4; see --help)";
        return false;
    }
    // The output kind comes from the suffix, ignoring case. The order of the checks decides which
    // message a command line with several problems gets.
    if (endsWith(o.output, ".png")) {
        o.kind = OutputKind::Png;
    } else if (endsWith(o.output, ".mp4") || endsWith(o.output, ".mkv") || endsWith(o.output, ".mov")) {
        o.kind = OutputKind::Video;
    } else {
        error = "--output: '" + o.output + "' must end in .png, .mp4, .mkv or .mov";
        return false;
    }
    if (o.kind == OutputKind::Png && !checkPngFrameField(o.output, error)) return false;
    if (o.to && o.frames) {
        error = "--to and --frames both give the end; use one";
        return false;
    }
    if (!o.stills.empty() && (fromGiven || o.to || o.frames)) {
        error = "--frame takes stills; it does not mix with --from, --to or --frames";
        return false;
    }
    if (!o.stills.empty() && o.kind == OutputKind::Video) {
        error = "--frame writes PNG stills; a video needs a range (--from, --to, --frames)";
        return false;
    }
    // The end must be strictly after --from; an equal time is refused.
    if (o.to && !less(o.from, *o.to)) {
        error = "--to must come after --from";
        return false;
    }
    if (o.kind == OutputKind::Video && (o.width % 2 != 0 || o.height % 2 != 0)) {
        error = "--size: a video needs even sides (H.264 with 4:2:0 colour), not " + std::to_string(o.width) +
                "x" + std::to_string(o.height);
        return false;
    }
    return true;
}

std::optional<CaptureOptions> parseCaptureOptions(int argc, const char* const* argv, std::string& error) {
    CaptureOptions o;
    bool fromGiven = false;
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        std::string value;
        bool inlineValue = false;
        // Only long options take "--name=value". "-o=x" is not split, so it is reported as an
        // unknown option.
        if (arg.rfind("--", 0) == 0 && arg.find('=') != std::string::npos) {
            value = arg.substr(arg.find('=') + 1);
            arg = arg.substr(0, arg.find('='));
            inlineValue = true;
        }
        // Help returns at once, ignoring the rest of the line and skipping checkTogether, so it
        // needs no output.
        if (arg == "-h" || arg == "--help") {
            o.help = true;
            return o;
        }
        if (arg == "-q" || arg == "--quiet") {
            o.quiet = true;
            continue;
        }
        if (arg == "--force" || arg == "--past-end") {
            (arg == "--force" ? o.force : o.pastEnd) = true;
            continue;
        }
        static const char* const valued[] = {"-o", "--output", "-s", "--size", "-r", "--rate", "--from",
                                             "--to", "--frames", "--frame", "--key"};
        bool known = std::any_of(std::begin(valued), std::end(valued), [&](const char* v) { return arg == v; });
        if (!known) {
            error = "unknown option '" + std::string(argv[i]) + "' (see --help)";
            return std::nullopt;
        }
        if (!inlineValue) {
            if (i + 1 >= argc) {
                error = "option " + arg + " needs a value (see --help)";
                return std::nullopt;
            }
            // The next argument is taken even when it starts with '-', so "--from -5" passes "-5"
            // to parseTime.
            value = argv[++i];
        }
        bool ok = true;
        // A repeated single-valued option keeps its last value, while --frame and --key
        // accumulate.
        if (arg == "-o" || arg == "--output") {
            o.output = value;
        } else if (arg == "-s" || arg == "--size") {
            ok = parseSize(value, o, error);
        } else if (arg == "-r" || arg == "--rate") {
            ok = parseRate(value, o, error);
        } else if (arg == "--from") {
            ok = parseTime(value, "--from", o.from, error);
            fromGiven = true;
        } else if (arg == "--to") {
            Rational t;
            ok = parseTime(value, "--to", t, error);
            o.to = t;
        } else if (arg == "--frames") {
            ok = parseCount(value, o, error);
        } else if (arg == "--frame") {
            Rational t;
            ok = parseTime(value, "--frame", t, error);
            o.stills.push_back(t);
        } else {
            // --key is the only valued option left.
            ok = parseKey(value, o, error);
        }
        if (!ok) return std::nullopt;
    }
    if (!checkTogether(o, fromGiven, error)) return std::nullopt;
    return o;
}

// A range writes frames in [first, end); stills are found by binary search, which relies on
// planFrames sorting them.
bool FramePlan::writes(int64_t frame) const {
    if (stills.empty()) return frame >= first && frame < end;
    return std::binary_search(stills.begin(), stills.end(), frame);
}

FramePlan planFrames(const CaptureOptions& o, Rational showEnd) {
    FramePlan plan;
    if (!o.stills.empty()) {
        // Times become frame numbers, which are then sorted with duplicates removed. At 60 fps,
        // 1.001 s and 1.01 s both map to frame 61 and give one still.
        for (Rational t : o.stills) plan.stills.push_back(firstFrameAtOrAfter(t, o.rate));
        std::sort(plan.stills.begin(), plan.stills.end());
        plan.stills.erase(std::unique(plan.stills.begin(), plan.stills.end()), plan.stills.end());
        return plan;
    }
    plan.first = firstFrameAtOrAfter(o.from, o.rate);
    // The end is exclusive. For example, --from 10 --frames 600 at 60 fps gives first 600 and end
    // 1200; without --frames the end is --to, or else the show's end.
    plan.end = o.frames ? plan.first + *o.frames : firstFrameAtOrAfter(o.to ? *o.to : showEnd, o.rate);
    if (plan.end <= plan.first) plan.end = plan.first + 1;  // a start past the end still gives a frame
    return plan;
}

static std::string seconds(Rational t) {
    char text[64];
    // "%.15g" prints times such as 30.5 without trailing zeros.
    std::snprintf(text, sizeof text, "%.15g s", double(t.num) / double(t.den));
    return text;
}

bool checkRange(const CaptureOptions& o, Rational showEnd, std::string& error) {
    // The margin is added in showEnd's own denominator: 186250/1000 plus 60 s becomes 246250/1000.
    const Rational limit = o.pastEnd ? Rational{longestCaptureSeconds, 1}
                                     : Rational{showEnd.num + pastEndMarginSeconds * showEnd.den, showEnd.den};
    const std::string why = o.pastEnd ? "a day, the longest capture even with --past-end"
                                      : "the show's end at " + seconds(showEnd) + " plus a margin of " +
                                            std::to_string(pastEndMarginSeconds) + " s; --past-end allows more";
    // Late means strictly after the limit; a time exactly at the limit passes.
    auto late = [&](Rational t) { return __int128(t.num) * limit.den > __int128(limit.num) * t.den; };
    for (Rational t : o.stills) {
        if (late(t)) {
            error = "--frame: " + seconds(t) + " is past " + why;
            return false;
        }
    }
    if (late(o.from)) {
        error = "--from: " + seconds(o.from) + " is past " + why;
        return false;
    }
    if (o.to && late(*o.to)) {
        error = "--to: " + seconds(*o.to) + " is past " + why;
        return false;
    }
    if (o.frames) {
        // The frames from --from whose times come before the limit.
        const int64_t first = firstFrameAtOrAfter(o.from, o.rate);
        const int64_t end = firstFrameAtOrAfter(limit, o.rate);
        // The room is at least one frame, matching planFrames, which always gives one. With a
        // limit of 246.25 s and --from 240 at 60 fps, the first frame is 14400 and the end 14775,
        // leaving room for 375 frames.
        const int64_t room = std::max<int64_t>(end - first, 1);
        if (*o.frames > room) {
            error = "--frames: at most " + std::to_string(room) + " frames at " + formatRational(o.rate) +
                    " fps from " + seconds(o.from) + " end before " + why;
            return false;
        }
    }
    return true;
}
