/*
 * Defines the show's texts as NUL-terminated byte strings, and measureText, which counts a text's
 * bytes, its '\r' bytes and its longest run between them, then stores the result in the global
 * textMetrics that the text layers read.
 */
#include "effects/texts.h"

// The power-on notice of the imitated machine: 37, 20 and 11 characters.
const char bannerText[] =
    "\r"
    "Copyright \xA9 1987 Quorrin Systems Ltd.\r"
    "Emberware Kernel 2.1\r"
    "128K ready.\r"
    "@";

// Six lines of text art (44, 44, 43, 42, 44 and 44 characters).
const char loadingText[] =
    "\r"
    "     _____  __  __  ____   _____  ____      \r"
    "    | ____||  \\/  || __ ) | ____||  _ \\     \r"
    "    |  _|  | |\\/| ||  _ \\ |  _|  | |_) |   \r"
    "    | |___ | |  | || |_) || |___ |  _ <   \r"
    "    |_____||_|  |_||____/ |_____||_| \\_\\    \r"
    "   .:.  q u o r r i n  |  1 9 8 7  .:.      \r"
    "\r"
    "Loading and decrunching...\r"
    "@";

const char evilSlogan[] = "\rTHE EVIL FORCES\rARE BACK AGAIN@";
const char kickSlogan[] = "\rTO KICK\rYOUR ASS@";
const char dubstepSlogan[] = "\r DUBSTEP\r MY  ASS@";
const char creditsSlogan[] = "\r DRAV KEL MADE@";
const char crashText[] =
    "\r\r\r\rSoftware Failure.   Press ESC to continue.\r\r    Guru Meditation #00000777.00004242";

TextMetrics textMetrics;

// Example: "\rAB\rC@" gives length 6, lineBreaks 2 and longestLine 2, since the runs are 0, 2 and
// 2.
void measureText(const char* text) {
    TextMetrics m;
    int run = 0;
    for (const char* p = text; p && *p; ++p) {
        m.length += 1;
        if (*p == '\r') {
            if (run > m.longestLine) m.longestLine = run;
            m.lineBreaks += 1;
            run = 0;
        } else {
            run += 1;
        }
    }
    // The last line has no closing break, so its run is checked after the loop.
    if (run > m.longestLine) m.longestLine = run;
    textMetrics = m;
}
