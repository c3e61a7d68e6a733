/*
 * Creates, tracks and frees the show's GL shader programs and render targets, and passes uniform
 * values and texture bindings on to GL. Each new program or target is a host object pushed onto
 * the head of its intrusive list in the global registry. Removing one unlinks it, deletes its GL
 * objects and frees it. releaseGpuObjects deletes only the GL objects and zeroes their names, so a
 * later removal finds a zero name and makes no GL call. When uniformListener is set, every uniform
 * setter and bindTexture also reports what reached GL.
 */
#include "gl/gpu_registry.h"

#include "gl/asset_store.h"

GpuRegistry gpuRegistry;

void ShaderProgram::use() const { ext::glUseProgram(program); }
void ShaderProgram::unuse() const { ext::glUseProgram(0); }

GLint ShaderProgram::uniformLocation(const char* name) const {
    return ext::glGetUniformLocationARB(program, name);
}

// Null unless set. When set, it gets a record of each uniform value or texture binding after the
// GL call has been made.
UniformListener uniformListener = nullptr;

// count says how many of the four floats matter, and texture and unit stay zero for plain
// uniforms: setUniform2f(5, 1, 2) reports {5, 2, {1, 2, 0, 0}, 0, 0}.
static void tell(GLint location, int count, float x, float y, float z, float w) {
    if (uniformListener) uniformListener(UniformCall{location, count, {x, y, z, w}, 0, 0});
}

void ShaderProgram::setUniform1f(GLint location, float x) const {
    // Returning before the GL call also skips the listener, so it never hears of uniforms the
    // program lacks.
    if (location == -1) return;
    ext::glUniform1f(location, x);
    tell(location, 1, x, 0, 0, 0);
}
void ShaderProgram::setUniform2f(GLint location, float x, float y) const {
    if (location == -1) return;
    ext::glUniform2f(location, x, y);
    tell(location, 2, x, y, 0, 0);
}
void ShaderProgram::setUniform3f(GLint location, float x, float y, float z) const {
    if (location == -1) return;
    ext::glUniform3f(location, x, y, z);
    tell(location, 3, x, y, z, 0);
}
void ShaderProgram::setUniform4f(GLint location, float x, float y, float z, float w) const {
    if (location == -1) return;
    ext::glUniform4f(location, x, y, z, w);
    tell(location, 4, x, y, z, w);
}

void ShaderProgram::bindTexture(GLint location, GLuint texture, int unit) const {
    if (location == -1) return;
    // The sampler uniform takes the unit index, not the texture name: unit 2 binds the texture on
    // GL_TEXTURE2 and sets the sampler to 2.
    ext::glActiveTextureARB(GL_TEXTURE0 + unit);
    glBindTexture(GL_TEXTURE_2D, texture);
    ext::glUniform1i(location, unit);
    // A count of 0 marks a texture binding for the listener; texture and unit carry the binding
    // and the value slots are zero.
    if (uniformListener) uniformListener(UniformCall{location, 0, {0, 0, 0, 0}, texture, unit});
}

void RenderTarget::bind() const { ext::glBindFramebufferEXT(GL_FRAMEBUFFER_EXT, framebuffer); }
void RenderTarget::unbind() const { ext::glBindFramebufferEXT(GL_FRAMEBUFFER_EXT, 0); }

// Clears colour and depth of whatever framebuffer is bound; the clear colour stays set for later
// clears.
void RenderTarget::clear(float r, float g, float b, float a) const {
    glClearColor(r, g, b, a);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
}

// The :: prefix calls the global function of the same name, not this member again.
void GpuRegistry::bindGlEntryPoints() { ::bindGlEntryPoints(); }

static GLuint compileShader(GLenum kind, const char* text) {
    GLuint shader = ext::glCreateShader(kind);
    ext::glShaderSource(shader, 1, &text, nullptr);
    ext::glCompileShader(shader);
    return shader;
}

// Makes object the new head: the old head's prev points back to it, and its next points to the old
// head. object->prev is not touched, so it must already be null, as a new object's is.
template <typename T>
static void pushHead(T*& head, T* object) {
    if (head) head->prev = object;
    object->next = head;
    head = object;
}

// A null prev means object is the head, so head moves on to object->next. The object's own links
// are left as they were, and callers delete it right after.
template <typename T>
static void unlink(T*& head, T* object) {
    if (object->prev) object->prev->next = object->next;
    else head = object->next;
    if (object->next) object->next->prev = object->prev;
}

// Loads both source texts, compiles each one, links them into a new program and lists it. The
// texts are owned here and freed with delete[] once GL has read them.
ShaderProgram* GpuRegistry::createProgram(int vertexId, int fragmentId) {
    char* vertexText = loadShaderText(vertexId);
    char* fragmentText = loadShaderText(fragmentId);
    auto* p = new ShaderProgram;
    p->vertexShader = compileShader(GL_VERTEX_SHADER, vertexText);
    p->fragmentShader = compileShader(GL_FRAGMENT_SHADER, fragmentText);
    p->program = ext::glCreateProgram();
    ext::glAttachShader(p->program, p->vertexShader);
    ext::glAttachShader(p->program, p->fragmentShader);
    ext::glLinkProgram(p->program);
    pushHead(programs, p);
    delete[] vertexText;
    delete[] fragmentText;
    return p;
}

// Detaches both shaders before deleting them and the program, then zeroes all three names so that
// a second call returns at the check above.
static void releaseProgramObjects(ShaderProgram* p) {
    if (p->program == 0) return;  // already released while the context was current
    ext::glDetachShader(p->program, p->vertexShader);
    ext::glDetachShader(p->program, p->fragmentShader);
    ext::glDeleteShader(p->vertexShader);
    ext::glDeleteShader(p->fragmentShader);
    ext::glDeleteProgram(p->program);
    p->vertexShader = p->fragmentShader = p->program = 0;
}

// Unlinking comes before delete so the list never points at freed memory.
void GpuRegistry::removeProgram(ShaderProgram* p) {
    unlink(programs, p);
    releaseProgramObjects(p);
    delete p;
}

// Builds a framebuffer with one colour texture of width by height, allocated with no pixel data.
// Unless depthFormat is -1, it also adds a depth renderbuffer of the same size. Texture unit 0
// stays selected with the colour texture bound, and the window's framebuffer is bound again at the
// end.
RenderTarget* GpuRegistry::createRenderTarget(int width, int height, GLint internalFormat,
                                              GLint depthFormat, GLint wrap, GLint filter) {
    auto* t = new RenderTarget;
    t->width = width;
    t->height = height;
    ext::glGenFramebuffersEXT(1, &t->framebuffer);
    ext::glBindFramebufferEXT(GL_FRAMEBUFFER_EXT, t->framebuffer);
    glGenTextures(1, &t->colorTexture);
    ext::glActiveTextureARB(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, t->colorTexture);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, wrap);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, wrap);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, filter);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, filter);
    glTexImage2D(GL_TEXTURE_2D, 0, internalFormat, width, height, 0, GL_BGRA, GL_UNSIGNED_BYTE, nullptr);
    ext::glFramebufferTexture2DEXT(GL_FRAMEBUFFER_EXT, GL_COLOR_ATTACHMENT0_EXT, GL_TEXTURE_2D,
                                   t->colorTexture, 0);
    // noDepthBuffer records that there is no renderbuffer, so releaseTargetObjects deletes one
    // only when it was made.
    t->depthRenderbuffer = noDepthBuffer;
    if (depthFormat != -1) {
        ext::glGenRenderbuffersEXT(1, &t->depthRenderbuffer);
        ext::glBindRenderbufferEXT(GL_RENDERBUFFER_EXT, t->depthRenderbuffer);
        ext::glRenderbufferStorageEXT(GL_RENDERBUFFER_EXT, depthFormat, width, height);
        ext::glFramebufferRenderbufferEXT(GL_FRAMEBUFFER_EXT, GL_DEPTH_ATTACHMENT_EXT,
                                          GL_RENDERBUFFER_EXT, t->depthRenderbuffer);
    }
    ext::glBindFramebufferEXT(GL_FRAMEBUFFER_EXT, 0);
    pushHead(targets, t);
    return t;
}

// This form always asks for a GL_DEPTH_COMPONENT depth buffer.
RenderTarget* GpuRegistry::createRenderTarget(int width, int height, GLint internalFormat, GLint wrap,
                                              GLint filter) {
    return createRenderTarget(width, height, internalFormat, GL_DEPTH_COMPONENT, wrap, filter);
}

// Deletes the framebuffer, the texture and any depth renderbuffer, then resets the names so that a
// repeated call stops at the check.
static void releaseTargetObjects(RenderTarget* t) {
    if (t->framebuffer == 0) return;  // already released
    ext::glDeleteFramebuffersEXT(1, &t->framebuffer);
    glDeleteTextures(1, &t->colorTexture);
    if (t->depthRenderbuffer != noDepthBuffer) ext::glDeleteRenderbuffersEXT(1, &t->depthRenderbuffer);
    t->framebuffer = t->colorTexture = 0;
    t->depthRenderbuffer = noDepthBuffer;
}

void GpuRegistry::removeRenderTarget(RenderTarget* t) {
    unlink(targets, t);
    releaseTargetObjects(t);
    delete t;
}

// Walks both lists without unlinking or freeing anything, so the destructor can still find every
// host object. The context must be current.
void GpuRegistry::releaseGpuObjects() {
    for (ShaderProgram* p = programs; p; p = p->next) releaseProgramObjects(p);
    for (RenderTarget* t = targets; t; t = t->next) releaseTargetObjects(t);
}

GpuRegistry::~GpuRegistry() {
    // At process exit the context is gone: only host objects are left to free
    // (GL objects were released at shutdown), so no GL call is made here
    // unless a test kept its context alive.
    while (programs) removeProgram(programs);
    while (targets) removeRenderTarget(targets);
}
