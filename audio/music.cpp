/*
 * Gives musicControl a constant-initialised start: a no-op control whose open and positionSeconds
 * answer -1.
 */
#include "audio/music.h"

namespace {

double noLength() { return -1.0; }
void nothing() {}
double noPosition() { return -1.0; }

}  // namespace

constexpr MusicControl noMusicControl{noLength, nothing, noPosition, nothing};
constinit MusicControl musicControl = noMusicControl;
