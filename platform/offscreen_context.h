// The one off-screen GL context, used by the capture tool and the tests: no
// display and no window that anybody sees. The calls go through
// `offscreenBackend`, which the program's entry point (or the tests'
// set-up) fills with its backend's; until then no context can be made.
#pragma once
#include <string>

struct OffscreenBackend {
    // Creates a compatibility context whose default framebuffer is
    // width × height, with the same pixel format as the live window, and
    // makes it current. False with a reason in `error` when that is not
    // possible; whatever was made is then taken down again.
    bool (*open)(int width, int height, std::string& error);
    // Gives the open context's default framebuffer a new size.
    void (*resize)(int width, int height);
    // Ends a frame as the live loop does with its buffer swap.
    void (*swap)();
    // Releases the GPU objects, the context, the surface and the frame
    // timer in the live window's order, without its "SHUTDOWN ERROR" boxes,
    // then closes the video system.
    void (*close)();
};
extern OffscreenBackend offscreenBackend;
extern const OffscreenBackend noOffscreenBackend;

inline bool openOffscreenContext(int width, int height, std::string& error) {
    return offscreenBackend.open(width, height, error);
}
inline void resizeOffscreenContext(int width, int height) { offscreenBackend.resize(width, height); }
inline void swapOffscreenBuffers() { offscreenBackend.swap(); }
inline void closeOffscreenContext() { offscreenBackend.close(); }
