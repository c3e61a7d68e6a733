/*
 * Opens the 44100 Hz output and a looping stream on "music.mp3", and stores its length in seconds
 * on the demo clock. It then routes play, position and release through `musicControl`, which
 * starts out as these real calls.
 */
#include "shell/music.h"

#include "shell/demo_clock.h"
#include "shell/music_stream.h"

static MusicHandle musicStream = 0;

void openMusic() {
    musicOpenOutput(44100);
    musicStream = musicCreateStream("music.mp3", true);
    int64_t lengthBytes = musicLengthBytes(musicStream);
    demoClock.musicLength = static_cast<float>(musicBytesToSeconds(musicStream, lengthBytes));
    musicSetVolume(1.0f);
}

static void playStream() { musicPlay(musicStream); }

static double streamPositionSeconds() {
    return musicBytesToSeconds(musicStream, musicPositionBytes(musicStream));
}

static void releaseStream() {
    // Handle 0 means released, so a second release does nothing.
    if (musicStream == 0) return;
    musicStop(musicStream);
    musicFree(musicStream);
    musicStream = 0;
}

const MusicControl streamMusicControl{playStream, streamPositionSeconds, releaseStream};
MusicControl musicControl = streamMusicControl;
