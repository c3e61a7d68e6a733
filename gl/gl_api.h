// OpenGL for the drawing code: the 1.x functions of the platform's GL
// library, plus the GL 2.0, framebuffer-object and multitexture entry points,
// which are looked up at run time from the current context.
#pragma once
#include <GL/gl.h>
#include <GL/glext.h>
#include <GL/glu.h>

#include "gl/gl_entry_points.h"

// The run-time entry points live in their own namespace so that they never
// clash with symbols the GL library itself may export.
namespace ext {
#define DECLARE_ENTRY_POINT(type, name, need) extern type name;
GL_ENTRY_POINTS(DECLARE_ENTRY_POINT)
#undef DECLARE_ENTRY_POINT
}  // namespace ext

// The one exception of the program: OpenGL 2.0 is missing.
struct GlBindingFailure {
    const char* text;
};
extern const char glBindingFailureText[];

// Looks every entry point up once, in table order, through glProcLookup.
// Throws GlBindingFailure when glCreateShader, or any entry point that the
// programs and render targets call, is missing.
void bindGlEntryPoints();

// How many lookups the binding made (41 once bound), for checks.
int glLookupCount();
