/*
 * The table offscreenBackend holds until a backend is installed: opening fails with a reason, and
 * the other calls do nothing.
 */
#include "platform/offscreen_context.h"

namespace {

bool cannotOpen(int, int, std::string& error) {
    error = "this build has no off-screen GL context";
    return false;
}
void noResize(int, int) {}
void nothing() {}

}  // namespace

constexpr OffscreenBackend noOffscreenBackend{cannotOpen, noResize, nothing, nothing};
constinit OffscreenBackend offscreenBackend = noOffscreenBackend;
