#include "effects/raster_bars.h"

uint32_t randomState = randomSeed;

int32_t nextRandom(int) { return 0; }
int layoutRasterBars(int, int, int, RasterRect*, int) { return 0; }
void drawRasterBars() {}
