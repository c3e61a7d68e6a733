// The show's one music stream, "music.mp3" in the working directory, played
// in a loop. The show reaches it only through `musicControl`: the program's
// entry point installs its platform's (the streaming engine's
// `streamMusicControl` on the desktop, the page's audio in the browser),
// tests and the capture clock put doubles there. Until then it holds
// `noMusicControl`, which behaves as a stream that failed to open.
#pragma once

struct MusicControl {
    double (*open)();            // opens the stream; its length in seconds, negative without one
    void (*play)();              // start from the current position
    double (*positionSeconds)(); // what is heard; negative when the query fails
    void (*release)();           // stop, then free; nothing once released
};
extern MusicControl musicControl;
extern const MusicControl noMusicControl;

// The streaming engine's calls on the program-wide stream
// (audio/stream_music.cpp): the output at 44100 Hz, "music.mp3" looping at
// full volume. Failures leave the show silent.
extern const MusicControl streamMusicControl;
