// The show's seven texts and their measurements. Byte 13 breaks a line;
// every text begins with a line break, and the last byte of a console or
// slogan text ("@") is a placeholder for the cursor or a blank.
#pragma once

extern const char bannerText[];
extern const char loadingText[];
extern const char evilSlogan[];
extern const char kickSlogan[];
extern const char dubstepSlogan[];
extern const char creditsSlogan[];
extern const char crashText[];

struct TextMetrics {
    int length = 0;       // bytes before the NUL
    int lineBreaks = 0;   // bytes equal to 13
    int longestLine = 0;  // most bytes between two breaks, or before the first or after the last
};
extern TextMetrics textMetrics;

// Recomputes textMetrics; a null text measures as empty.
void measureText(const char* text);
