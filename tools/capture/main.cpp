// cinderveil-capture: the show rendered off-screen to PNG files or a video,
// on the Linux desktop's platform.
#include "backends/sdl/sdl_platform.h"
#include "tools/capture/capture_tool.h"

int main(int argc, char** argv) {
    installSdlPlatform();
    return runCaptureTool(argc, argv);
}
