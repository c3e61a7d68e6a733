/*
 * Puts a layer between the program and the platform's music control: applyListenerSettings keeps
 * the platform's control in heardControl and installs four local functions that forward to it,
 * logging each call to syncLog and shifting every good position by pictureDelay. With no delay and
 * no log it returns before touching musicControl.
 */
#include "audio/listener_settings.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "audio/music.h"

namespace {

MusicControl heardControl = noMusicControl;  // the platform's own, wrapped
double pictureDelay = 0.0;
std::FILE* syncLog = nullptr;

double wallSeconds() {
    using namespace std::chrono;
    // The system clock counts from the epoch of 1970, as the log's format asks.
    return duration<double>(system_clock::now().time_since_epoch()).count();
}

// Each line is flushed: the log must hold every read up to a crash or a kill.
void logLine(const char* event, double value, bool withValue) {
    if (!syncLog) return;
    if (withValue)
        std::fprintf(syncLog, "%s %.6f %.6f\n", event, wallSeconds(), value);
    else
        std::fprintf(syncLog, "%s %.6f\n", event, wallSeconds());
    std::fflush(syncLog);
}

double openMusic() { return heardControl.open(); }

void playMusic() {
    heardControl.play();
    logLine("play", 0.0, false);
}

// A failed query stays negative; a delay never makes a good position look
// like a failed one, so the earliest position is 0.
double positionSeconds() {
    double heard = heardControl.positionSeconds();
    logLine("position", heard, true);
    if (heard < 0.0) return heard;
    // With 0.02 s heard, a delay of 0.04 gives 0.06 and a delay of -0.04 gives 0 rather than
    // -0.02.
    return std::max(0.0, heard + pictureDelay);
}

// Logged before the call: the moment the silence is asked for.
void releaseMusic() {
    logLine("release", 0.0, false);
    heardControl.release();
}

} // namespace

std::optional<double> parsePictureDelay(const char* text) {
    if (!text || !*text) return std::nullopt;
    char* end = nullptr;
    errno = 0;
    double milliseconds = std::strtod(text, &end);
    // The end check rejects trailing text such as "40ms", errno catches an out-of-range value, and
    // isfinite rejects "inf" and "nan".
    if (*end != '\0' || errno != 0 || !std::isfinite(milliseconds)) return std::nullopt;
    if (milliseconds < -1000.0 || milliseconds > 1000.0) return std::nullopt;
    return milliseconds;
}

bool applyListenerSettings(double pictureDelaySeconds, const std::string& syncLogPath, std::string& error) {
    if (pictureDelaySeconds == 0.0 && syncLogPath.empty()) return true;
    if (!syncLogPath.empty()) {
        std::FILE* file = std::fopen(syncLogPath.c_str(), "w");
        if (!file) {
            error = "cannot write the sync log " + syncLogPath + " (" + std::strerror(errno) + ")";
            return false;
        }
        // A log from an earlier call is closed when a new one replaces it.
        if (syncLog) std::fclose(syncLog);
        syncLog = file;
    }
    pictureDelay = pictureDelaySeconds;
    // When the control is already this layer, heardControl keeps the platform's, so a second call
    // never wraps the wrapper around itself.
    if (musicControl.positionSeconds != positionSeconds) heardControl = musicControl;
    musicControl = MusicControl{openMusic, playMusic, positionSeconds, releaseMusic};
    return true;
}

bool applyListenerSettingsFromEnvironment(std::string& error) {
    double delay = 0.0;
    // An empty variable counts as unset.
    if (const char* text = std::getenv("CINDERVEIL_PICTURE_DELAY_MS"); text && *text) {
        std::optional<double> milliseconds = parsePictureDelay(text);
        if (!milliseconds) {
            error = std::string("CINDERVEIL_PICTURE_DELAY_MS=") + text +
                    " is not a number of milliseconds from -1000 to 1000";
            return false;
        }
        delay = *milliseconds / 1000.0;
    }
    const char* log = std::getenv("CINDERVEIL_SYNC_LOG");
    // Without the log variable the path is empty and no log is written.
    return applyListenerSettings(delay, log ? log : "", error);
}
