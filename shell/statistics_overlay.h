// The statistics overlay: fourteen lines of frame and music figures in the
// top-left corner, switched by F1.
#pragma once

extern bool showStatistics;

// Fills `buffer` (at least 512 bytes) with the overlay's text.
void formatStatistics(char* buffer, int size);

// Draws the overlay into the bound target; see frame composition.
void drawStatistics();
