/*
 * Adapts the handle-based music calls into a MusicControl that works in seconds. Opening makes a
 * looping stream of music.mp3 at 44100 Hz and returns its length in seconds; the other entries
 * play, read the heard position and release.
 */
#include "audio/music.h"
#include "audio/music_stream.h"

static MusicHandle musicStream = 0;

static double openStream() {
    musicOpenOutput(44100);
    musicStream = musicCreateStream("music.mp3", true);
    const int64_t lengthBytes = musicLengthBytes(musicStream);
    musicSetVolume(1.0f);
    return musicBytesToSeconds(musicStream, lengthBytes);
}

static void playStream() { musicPlay(musicStream); }

static double streamPositionSeconds() {
    return musicBytesToSeconds(musicStream, musicPositionBytes(musicStream));
}

static void releaseStream() {
    // When creation failed the handle stays 0, and there is nothing to stop or free.
    if (musicStream == 0) return;
    musicStop(musicStream);
    musicFree(musicStream);
    musicStream = 0;
}

const MusicControl streamMusicControl{openStream, playStream, streamPositionSeconds, releaseStream};
