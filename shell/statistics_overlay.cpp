/*
 * Keeps the F1 switch, off at start; the overlay text comes out empty.
 */
#include "shell/statistics_overlay.h"

bool showStatistics = false;

void formatStatistics(char* buffer, int size) {
    // A zero or negative size writes nothing.
    if (size > 0) buffer[0] = '\0';
}

void drawStatistics() {}
