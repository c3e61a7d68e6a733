#include "gl/gl_api.h"

#include "shell/platform.h"

namespace ext {
PFNGLCREATESHADERPROC glCreateShader = nullptr;
PFNGLDELETESHADERPROC glDeleteShader = nullptr;
PFNGLATTACHSHADERPROC glAttachShader = nullptr;
PFNGLDETACHSHADERPROC glDetachShader = nullptr;
PFNGLCOMPILESHADERPROC glCompileShader = nullptr;
PFNGLGETSHADERIVPROC glGetShaderiv = nullptr;
PFNGLGETSHADERINFOLOGPROC glGetShaderInfoLog = nullptr;
PFNGLSHADERSOURCEPROC glShaderSource = nullptr;
PFNGLCREATEPROGRAMPROC glCreateProgram = nullptr;
PFNGLDELETEPROGRAMPROC glDeleteProgram = nullptr;
PFNGLLINKPROGRAMPROC glLinkProgram = nullptr;
PFNGLUSEPROGRAMPROC glUseProgram = nullptr;
PFNGLGETPROGRAMIVPROC glGetProgramiv = nullptr;
PFNGLGETPROGRAMINFOLOGPROC glGetProgramInfoLog = nullptr;
PFNGLGETUNIFORMLOCATIONARBPROC glGetUniformLocationARB = nullptr;
PFNGLUNIFORM1FPROC glUniform1f = nullptr;
PFNGLUNIFORM2FPROC glUniform2f = nullptr;
PFNGLUNIFORM3FPROC glUniform3f = nullptr;
PFNGLUNIFORM4FPROC glUniform4f = nullptr;
PFNGLUNIFORM1IPROC glUniform1i = nullptr;
PFNGLUNIFORM2IPROC glUniform2i = nullptr;
PFNGLUNIFORM3IPROC glUniform3i = nullptr;
PFNGLUNIFORM4IPROC glUniform4i = nullptr;
PFNGLUNIFORMMATRIX4FVPROC glUniformMatrix4fv = nullptr;
PFNGLGETATTRIBLOCATIONPROC glGetAttribLocation = nullptr;
PFNGLVERTEXATTRIB1FPROC glVertexAttrib1f = nullptr;
PFNGLVERTEXATTRIB2FPROC glVertexAttrib2f = nullptr;
PFNGLVERTEXATTRIB3FPROC glVertexAttrib3f = nullptr;
PFNGLVERTEXATTRIB4FPROC glVertexAttrib4f = nullptr;
PFNGLGENFRAMEBUFFERSEXTPROC glGenFramebuffersEXT = nullptr;
PFNGLBINDFRAMEBUFFEREXTPROC glBindFramebufferEXT = nullptr;
PFNGLDELETEFRAMEBUFFERSEXTPROC glDeleteFramebuffersEXT = nullptr;
PFNGLGENRENDERBUFFERSEXTPROC glGenRenderbuffersEXT = nullptr;
PFNGLBINDRENDERBUFFEREXTPROC glBindRenderbufferEXT = nullptr;
PFNGLDELETERENDERBUFFERSEXTPROC glDeleteRenderbuffersEXT = nullptr;
PFNGLFRAMEBUFFERTEXTURE2DEXTPROC glFramebufferTexture2DEXT = nullptr;
PFNGLFRAMEBUFFERRENDERBUFFEREXTPROC glFramebufferRenderbufferEXT = nullptr;
PFNGLCHECKFRAMEBUFFERSTATUSEXTPROC glCheckFramebufferStatusEXT = nullptr;
PFNGLRENDERBUFFERSTORAGEEXTPROC glRenderbufferStorageEXT = nullptr;
PFNGLACTIVETEXTUREARBPROC glActiveTextureARB = nullptr;
PFNGLDRAWBUFFERSPROC glDrawBuffers = nullptr;
}  // namespace ext

const char glBindingFailureText[] =
    "Failed to hook OpenGL 2.0 functions.\nIs OpenGL 2.0 available on this machine?\n";

namespace {
struct EntryPoint {
    const char* name;
    void** slot;
    bool called;  // by the programs or render targets, so it must exist
};

// Lookup order; the names go to the lookup exactly as written.
const EntryPoint entryPoints[] = {
    {"glCreateShader", reinterpret_cast<void**>(&ext::glCreateShader), true},
    {"glDeleteShader", reinterpret_cast<void**>(&ext::glDeleteShader), true},
    {"glAttachShader", reinterpret_cast<void**>(&ext::glAttachShader), true},
    {"glDetachShader", reinterpret_cast<void**>(&ext::glDetachShader), true},
    {"glCompileShader", reinterpret_cast<void**>(&ext::glCompileShader), true},
    {"glGetShaderiv", reinterpret_cast<void**>(&ext::glGetShaderiv), false},
    {"glGetShaderInfoLog", reinterpret_cast<void**>(&ext::glGetShaderInfoLog), false},
    {"glShaderSource", reinterpret_cast<void**>(&ext::glShaderSource), true},
    {"glCreateProgram", reinterpret_cast<void**>(&ext::glCreateProgram), true},
    {"glDeleteProgram", reinterpret_cast<void**>(&ext::glDeleteProgram), true},
    {"glLinkProgram", reinterpret_cast<void**>(&ext::glLinkProgram), true},
    {"glUseProgram", reinterpret_cast<void**>(&ext::glUseProgram), true},
    {"glGetProgramiv", reinterpret_cast<void**>(&ext::glGetProgramiv), false},
    {"glGetProgramInfoLog", reinterpret_cast<void**>(&ext::glGetProgramInfoLog), false},
    {"glGetUniformLocationARB", reinterpret_cast<void**>(&ext::glGetUniformLocationARB), true},
    {"glUniform1f", reinterpret_cast<void**>(&ext::glUniform1f), true},
    {"glUniform2f", reinterpret_cast<void**>(&ext::glUniform2f), true},
    {"glUniform3f", reinterpret_cast<void**>(&ext::glUniform3f), true},
    {"glUniform4f", reinterpret_cast<void**>(&ext::glUniform4f), true},
    {"glUniform1i", reinterpret_cast<void**>(&ext::glUniform1i), true},
    {"glUniform2i", reinterpret_cast<void**>(&ext::glUniform2i), false},
    {"glUniform3i", reinterpret_cast<void**>(&ext::glUniform3i), false},
    {"glUniform4i", reinterpret_cast<void**>(&ext::glUniform4i), false},
    {"glUniformMatrix4fv", reinterpret_cast<void**>(&ext::glUniformMatrix4fv), false},
    {"glGetAttribLocation", reinterpret_cast<void**>(&ext::glGetAttribLocation), false},
    {"glVertexAttrib1f", reinterpret_cast<void**>(&ext::glVertexAttrib1f), false},
    {"glVertexAttrib2f", reinterpret_cast<void**>(&ext::glVertexAttrib2f), false},
    {"glVertexAttrib3f", reinterpret_cast<void**>(&ext::glVertexAttrib3f), false},
    {"glVertexAttrib4f", reinterpret_cast<void**>(&ext::glVertexAttrib4f), false},
    {"glGenFramebuffersEXT", reinterpret_cast<void**>(&ext::glGenFramebuffersEXT), true},
    {"glBindFramebufferEXT", reinterpret_cast<void**>(&ext::glBindFramebufferEXT), true},
    {"glDeleteFramebuffersEXT", reinterpret_cast<void**>(&ext::glDeleteFramebuffersEXT), true},
    {"glGenRenderbuffersEXT", reinterpret_cast<void**>(&ext::glGenRenderbuffersEXT), true},
    {"glBindRenderbufferEXT", reinterpret_cast<void**>(&ext::glBindRenderbufferEXT), true},
    {"glDeleteRenderbuffersEXT", reinterpret_cast<void**>(&ext::glDeleteRenderbuffersEXT), true},
    {"glFramebufferTexture2DEXT", reinterpret_cast<void**>(&ext::glFramebufferTexture2DEXT), true},
    {"glFramebufferRenderbufferEXT", reinterpret_cast<void**>(&ext::glFramebufferRenderbufferEXT), true},
    {"glCheckFramebufferStatusEXT", reinterpret_cast<void**>(&ext::glCheckFramebufferStatusEXT), false},
    {"glRenderbufferStorageEXT", reinterpret_cast<void**>(&ext::glRenderbufferStorageEXT), true},
    {"glActiveTextureARB", reinterpret_cast<void**>(&ext::glActiveTextureARB), true},
    {"glDrawBuffers", reinterpret_cast<void**>(&ext::glDrawBuffers), false},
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
        if (e.called && !*e.slot) throw GlBindingFailure{glBindingFailureText};
}
