// cinderveil-capture: the show rendered off-screen to PNG files or a video.
#include "tools/capture/capture.h"

int main(int argc, char** argv) { return runCaptureTool(argc, argv); }
