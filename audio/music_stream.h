// The music stream: decodes an MP3 file and plays it on the default audio
// output, reporting the position of what is heard. Plain C-style calls on a
// numeric handle; 0 is never a valid handle, and every call on it fails.
#pragma once
#include <cstdint>

using MusicHandle = uint32_t;

// Opens the default output at the given rate (the show uses 44100 Hz).
// Without a usable device it falls back to a silent output that keeps time
// with the monotonic clock, and says so in one line on standard error.
// Returns false only for a rate outside 8000 to 192000 Hz; a second call
// keeps the output already open.
bool musicOpenOutput(int frequency);

// Creates a stream from a file; `loop` makes it start over at its end.
// Returns 0 when the file is missing or holds no decodable audio.
MusicHandle musicCreateStream(const char* path, bool loop);

// Length in bytes of the decoded audio (16-bit stereo at the output rate),
// or -1 for an invalid handle.
int64_t musicLengthBytes(MusicHandle stream);

// Converts a byte count of the stream into seconds; negative on failure.
double musicBytesToSeconds(MusicHandle stream, int64_t bytes);

// Output volume from 0 to 1.
void musicSetVolume(float volume);

// Plays from the current position.
bool musicPlay(MusicHandle stream);

// The position of what is heard, in bytes of the decoded audio; -1 on failure.
int64_t musicPositionBytes(MusicHandle stream);

// Stops at once (silence); the position stays where it was.
bool musicStop(MusicHandle stream);

// Releases the stream; the handle becomes invalid.
bool musicFree(MusicHandle stream);

// For tests. The clock that times playback, in monotonic seconds; null
// restores the steady clock. Replace it only while no output is open.
using MusicClock = double (*)();
void musicReplaceClock(MusicClock clock);

// For tests. Opens the silent output whether or not a sound card exists.
bool musicOpenSilentOutput(int frequency);

// For tests. Closes the output and frees every stream it has.
void musicCloseOutput();
