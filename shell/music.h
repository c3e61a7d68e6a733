// The show's one music stream, "music.mp3" in the working directory, played
// in a loop. The clock and the final scene reach it only through
// `musicControl`, which tests replace with a double.
#pragma once

struct MusicControl {
    void (*play)();             // start from the current position
    double (*positionSeconds)(); // what is heard; negative when the query fails
    void (*release)();          // stop, then free; nothing once released
};
extern MusicControl musicControl;

// Opens the output and the stream and stores the length in `musicLength`;
// called once by window creation. Failures leave the show silent.
void openMusic();

// The real calls on the program-wide stream.
extern const MusicControl streamMusicControl;
