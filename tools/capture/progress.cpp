/*
 * Builds the progress line on standard error: format turns done, total and elapsed seconds into
 * the text, and update decides when to print it. On a terminal the line is redrawn in place with a
 * carriage return and erase-to-end at most every 200 ms, except once done reaches the total;
 * elsewhere a line is printed each time a new tenth is reached. finish forces a last update and
 * adds the total time.
 */
#include "tools/capture/progress.h"

#include <unistd.h>

#include <cstdio>

ProgressBar::ProgressBar(int64_t total, bool enabled)
    : total_(total > 0 ? total : 1), enabled_(enabled), terminal_(::isatty(2) != 0), start_(Clock::now()),
      lastDrawn_(start_) {}

static std::string clockText(double seconds) {
    // Rounded to whole seconds: 3725.4 gives 1:02:05, and 65 gives 1:05.
    long s = long(seconds + 0.5);
    char text[32];
    if (s >= 3600) {
        std::snprintf(text, sizeof text, "%ld:%02ld:%02ld", s / 3600, s / 60 % 60, s % 60);
    } else {
        std::snprintf(text, sizeof text, "%ld:%02ld", s / 60, s % 60);
    }
    return text;
}

std::string ProgressBar::format(int64_t done, int64_t total, double seconds) {
    constexpr int width = 30;
    // Multiplying first keeps integer precision: 45 of 90 fills 15 of the 30 cells.
    int filled = total > 0 ? int(done * width / total) : width;
    std::string bar(size_t(filled), '#');
    bar.resize(width, '.');
    double fps = seconds > 0 ? double(done) / seconds : 0.0;
    // Time left assumes the average rate so far holds; before any frame it shows "?".
    std::string left = fps > 0 ? clockText(double(total - done) / fps) : "?";
    char line[160];
    std::snprintf(line, sizeof line, "[%s] %lld/%lld frames  %.1f fps  %s left", bar.c_str(),
                  static_cast<long long>(done), static_cast<long long>(total), fps, left.c_str());
    return line;
}

void ProgressBar::update(int64_t done) {
    if (!enabled_) return;
    auto now = Clock::now();
    double seconds = std::chrono::duration<double>(now - start_).count();
    if (terminal_) {
        if (now - lastDrawn_ < std::chrono::milliseconds(200) && done < total_) return;
        lastDrawn_ = now;
        std::fprintf(stderr, "\r%s\033[K", format(done, total_, seconds).c_str());
    } else {
        // With a total of 200, frames 0 to 19 are tenth 0 and frame 20 starts tenth 1; the first
        // call always prints, since lastTenth_ starts at -1.
        int tenth = int(done * 10 / total_);
        if (tenth == lastTenth_) return;
        lastTenth_ = tenth;
        std::fprintf(stderr, "%s\n", format(done, total_, seconds).c_str());
    }
    std::fflush(stderr);
}

void ProgressBar::finish(int64_t done) {
    if (!enabled_) return;
    update(done);
    double seconds = std::chrono::duration<double>(Clock::now() - start_).count();
    if (terminal_) std::fprintf(stderr, "\n");
    std::fprintf(stderr, "%lld frames in %s\n", static_cast<long long>(done), clockText(seconds).c_str());
}
