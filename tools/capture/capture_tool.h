// The capture tool's command line: options in, PNG stills or a video out,
// through the off-screen show of capture.h. On the Linux desktop only: its
// writers need zlib and the ffmpeg program.
#pragma once

// Returns the exit code (0 done, 1 failed, 2 bad command line, 130
// interrupted).
int runCaptureTool(int argc, const char* const* argv);
