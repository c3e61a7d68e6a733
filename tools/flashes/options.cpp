/*
 * Parses the flash tool's command line. Options are matched exactly, and the --rate and --from
 * values go through parseRational. The one remaining argument is the capture, taken as a PNG
 * pattern when it contains a percent sign and as a video otherwise. An error returns nothing and
 * sets error to one message; help returns at once.
 */
#include "tools/flashes/options.h"

#include <vector>

const char* flashUsage() {
    return "Usage: cinderveil-flashes [options] CAPTURE\n"
           "Measures a capture of the show against the flash thresholds for web content:\n"
           "no more than three general flashes and three red flashes in any one second\n"
           "over more than a quarter of a 10-degree field (1/36 of the screen).\n"
           "\n"
           "  CAPTURE           a video that ffmpeg reads, or PNG frames named with one\n"
           "                    %d field for the frame number (frames/frame-%05d.png)\n"
           "  -r, --rate R      frames per second: 30, 29.97 or 30000/1001; needed for\n"
           "                    PNG frames, a video's own rate otherwise\n"
           "      --from T      show time of the first frame in seconds; 0 for a video,\n"
           "                    the first PNG's number divided by the rate otherwise\n"
           "  -h, --help        this text\n"
           "\n"
           "Exit code: 0 within the thresholds, 1 beyond them, 2 for a bad command line\n"
           "or a capture that cannot be read.\n";
}

std::optional<FlashOptions> parseFlashOptions(int argc, const char* const* argv, std::string& error) {
    FlashOptions o;
    std::vector<std::string> rest;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        // Help returns as soon as it is seen, so arguments after it go unchecked, but an error in
        // an earlier argument is reported first.
        if (arg == "-h" || arg == "--help") {
            o.help = true;
            return o;
        }
        // The value is always the next argument, even one that starts with a dash.
        if (arg == "-r" || arg == "--rate" || arg == "--from") {
            if (i + 1 >= argc) {
                error = arg + " needs a value";
                return std::nullopt;
            }
            const std::string value = argv[++i];
            auto number = parseRational(value);
            if (arg == "--from") {
                if (!number) {
                    error = "--from: '" + value + "' is not a time in seconds (like 0 or 12.5)";
                    return std::nullopt;
                }
                o.from = number;
            } else {
                // A numerator of zero or below is refused.
                if (!number || number->num <= 0) {
                    error = "--rate: '" + value + "' is not a frame rate above zero (like 30, 29.97 or 30000/1001)";
                    return std::nullopt;
                }
                // Compared by cross-multiplying, so no division is needed: 30000/1001 passes,
                // while 1001/1 is refused.
                if (number->num > 1000 * number->den) {
                    error = "--rate: " + value + " is above 1000 frames per second";
                    return std::nullopt;
                }
                o.rate = number;
            }
        } else if (arg.size() > 1 && arg[0] == '-') {
            error = "unknown option " + arg;
            return std::nullopt;
        } else {
            rest.push_back(arg);
        }
    }
    // Exactly one capture is required; e.g. two give "one capture at a time, not 2".
    if (rest.size() != 1) {
        error = rest.empty() ? "no capture given" : "one capture at a time, not " + std::to_string(rest.size());
        return std::nullopt;
    }
    o.capture = rest[0];
    // Any '%' anywhere in the name selects a PNG sequence.
    o.kind = o.capture.find('%') != std::string::npos ? CaptureKind::PngSequence : CaptureKind::Video;
    return o;
}
