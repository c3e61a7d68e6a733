// The statistics overlay: fourteen lines of frame and music figures in the
// top-left corner, switched by F1.
#pragma once

extern bool showStatistics;

// Fills `buffer` (at least 512 bytes) with the overlay's text.
void formatStatistics(char* buffer, int size);

// One overlay glyph: the centre of its quad in pixels and its rectangle in
// the font atlas (s0, t0 top left, s1, t1 bottom right).
struct OverlayGlyph {
    int x, y;
    float s0, t0, s1, t1;
};

// The pen walk over `text`: glyph placements of every visible character,
// at most `max`; returns the count.
int layoutStatistics(const char* text, OverlayGlyph* out, int max);

// Draws the overlay into the bound target; see frame composition.
void drawStatistics();
