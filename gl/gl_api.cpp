#include "gl/gl_api.h"

#include "platform/services.h"

namespace ext {
#define DEFINE_ENTRY_POINT(type, name, need) type name = nullptr;
GL_ENTRY_POINTS(DEFINE_ENTRY_POINT)
#undef DEFINE_ENTRY_POINT
}  // namespace ext

const char glBindingFailureText[] =
    "Failed to hook OpenGL 2.0 functions.\nIs OpenGL 2.0 available on this machine?\n";

namespace {
enum class Need { required, boundOnly };

struct EntryPoint {
    const char* name;
    void** slot;
    Need need;
};

// Lookup order; the names go to the lookup exactly as written.
const EntryPoint entryPoints[] = {
#define ENTRY_POINT_ROW(type, name, need) {#name, reinterpret_cast<void**>(&ext::name), Need::need},
    GL_ENTRY_POINTS(ENTRY_POINT_ROW)
#undef ENTRY_POINT_ROW
};

int lookups = 0;
}  // namespace

int glLookupCount() { return lookups; }

void bindGlEntryPoints() {
    lookups = 0;
    for (const EntryPoint& e : entryPoints) {
        *e.slot = glProcLookup(e.name);
        ++lookups;
        // Without glCreateShader there is no OpenGL 2.0: stop at once.
        if (e.slot == reinterpret_cast<void**>(&ext::glCreateShader) && !*e.slot)
            throw GlBindingFailure{glBindingFailureText};
    }
    // Calling through a null pointer is never acceptable: every entry point
    // that the programs and render targets call must be there.
    for (const EntryPoint& e : entryPoints)
        if (e.need == Need::required && !*e.slot) throw GlBindingFailure{glBindingFailureText};
}
