// What the listener can set about how the pictures follow the music, and a
// diagnostic log of that following. Both wrap the installed `musicControl`
// (audio/music.h); with neither set nothing is wrapped and nothing costs.
//
//   CINDERVEIL_PICTURE_DELAY_MS  milliseconds that the display shows a
//       picture after it was drawn, beyond what the sound output knows (a
//       television's picture processing): the pictures follow the music that
//       much further on. Negative when the sound reaches the listener later
//       than the output reports (an amplifier of its own). -1000 to 1000,
//       default 0. The browser page takes it as ?picture-delay-ms=N.
//   CINDERVEIL_SYNC_LOG  a file that receives one line per position read,
//       "position WALL MUSIC" (the wall clock in seconds since 1970 when the
//       position was read, and the heard position in seconds before the
//       picture delay), plus "play WALL" and "release WALL". For measuring
//       the sync against a recording of what was heard; not for normal runs.
#pragma once
#include <optional>
#include <string>

// Milliseconds as written ("40", "-12.5"); nothing for anything else or
// outside -1000..1000.
std::optional<double> parsePictureDelay(const char* text);

// Wraps `musicControl` with the picture delay (in seconds) and, when
// `syncLogPath` is not empty, the log. False with `error` set when the log
// cannot be created. Called once, after the platform has installed its
// music control and before the music is opened.
bool applyListenerSettings(double pictureDelaySeconds, const std::string& syncLogPath, std::string& error);

// The same from the environment variables above.
bool applyListenerSettingsFromEnvironment(std::string& error);
