// Shader programs and render targets on a real Mesa context: list order,
// release order (through recording wrappers around the entry points),
// sampler binding and targets with and without a depth buffer.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "gl/gpu_registry.h"
#include "gl_test_context.h"
#include "platform/services.h"
#include "test_platform.h"

namespace {

// Every release call that goes through an entry point, as text.
std::vector<std::string> calls;
// The real entry points, saved in SetUp before the swap so that each recording wrapper can forward
// to GL after noting its call; TearDown puts them back into ext.
PFNGLDETACHSHADERPROC realDetach;
PFNGLDELETESHADERPROC realDeleteShader;
PFNGLDELETEPROGRAMPROC realDeleteProgram;
PFNGLDELETEFRAMEBUFFERSEXTPROC realDeleteFramebuffers;
PFNGLDELETERENDERBUFFERSEXTPROC realDeleteRenderbuffers;

// Formats one release call as text: call("detach", 3, 4) gives "detach 3 4", and
// call("deleteShader", 5) gives "deleteShader 5", because a second name of 0 is left out.
std::string call(const char* what, GLuint a, GLuint b = 0) {
    return std::string(what) + " " + std::to_string(a) + (b ? " " + std::to_string(b) : "");
}

// Each wrapper appends its text before forwarding, so the order in calls is the order in which the
// registry called GL.
void GLAPIENTRY recordDetach(GLuint program, GLuint shader) {
    calls.push_back(call("detach", program, shader));
    realDetach(program, shader);
}
void GLAPIENTRY recordDeleteShader(GLuint shader) {
    calls.push_back(call("deleteShader", shader));
    realDeleteShader(shader);
}
void GLAPIENTRY recordDeleteProgram(GLuint program) {
    calls.push_back(call("deleteProgram", program));
    realDeleteProgram(program);
}
// A delete of one name is recorded with that name, while a batched delete is recorded only as
// "several framebuffers", which no expected list contains, so a batched release fails the
// comparisons.
void GLAPIENTRY recordDeleteFramebuffers(GLsizei n, const GLuint* names) {
    calls.push_back(n == 1 ? call("deleteFramebuffer", names[0]) : "several framebuffers");
    realDeleteFramebuffers(n, names);
}
void GLAPIENTRY recordDeleteRenderbuffers(GLsizei n, const GLuint* names) {
    calls.push_back(n == 1 ? call("deleteRenderbuffer", names[0]) : "several renderbuffers");
    realDeleteRenderbuffers(n, names);
}

// The release sequence the tests expect for one program: detach both shaders from it, delete the
// vertex then the fragment shader, and delete the program last.
std::vector<std::string> programRelease(const ShaderProgram& p) {
    return {call("detach", p.program, p.vertexShader), call("detach", p.program, p.fragmentShader),
            call("deleteShader", p.vertexShader), call("deleteShader", p.fragmentShader),
            call("deleteProgram", p.program)};
}

// Reads a single integer of GL state; value starts at 0, so a query that writes nothing reads as
// 0.
GLint integer(GLenum name) {
    GLint value = 0;
    glGetIntegerv(name, &value);
    return value;
}

// Looks up the EXT attachment query at run time and binds the target so that the query reads its
// framebuffer. type starts at -1, so a query that writes nothing matches neither GL_NONE nor
// GL_RENDERBUFFER_EXT.
GLint depthAttachmentType(const RenderTarget* t) {
    auto getAttachment = reinterpret_cast<PFNGLGETFRAMEBUFFERATTACHMENTPARAMETERIVEXTPROC>(
        platformGlLookup("glGetFramebufferAttachmentParameterivEXT"));
    t->bind();
    GLint type = -1;
    getAttachment(GL_FRAMEBUFFER_EXT, GL_DEPTH_ATTACHMENT_EXT, GL_FRAMEBUFFER_ATTACHMENT_OBJECT_TYPE_EXT, &type);
    t->unbind();
    return type;
}

// A program built by hand from a known text, so that it has a live sampler.
ShaderProgram samplerProgram() {
    // The fragment shader reads its sampler, so the linked program keeps a location for "picture"
    // that BindTextureLeavesItsUnitSelectedAndPointsTheSampler can query.
    const char* vertex = "void main() { gl_Position = gl_Vertex; gl_TexCoord[0] = gl_MultiTexCoord0; }";
    const char* fragment = "uniform sampler2D picture;\n"
                           "void main() { gl_FragColor = texture2D(picture, gl_TexCoord[0].st); }";
    ShaderProgram p;
    p.vertexShader = ext::glCreateShader(GL_VERTEX_SHADER);
    ext::glShaderSource(p.vertexShader, 1, &vertex, nullptr);
    ext::glCompileShader(p.vertexShader);
    p.fragmentShader = ext::glCreateShader(GL_FRAGMENT_SHADER);
    ext::glShaderSource(p.fragmentShader, 1, &fragment, nullptr);
    ext::glCompileShader(p.fragmentShader);
    p.program = ext::glCreateProgram();
    ext::glAttachShader(p.program, p.vertexShader);
    ext::glAttachShader(p.program, p.fragmentShader);
    ext::glLinkProgram(p.program);
    return p;
}

// Each test gets a 64 × 48 context with the five release entry points replaced by the recorders
// and an empty calls list.
class Registry : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(openGlTestContext(64, 48)) << glTestContextError();
        // glGetError reports one pending error per call, so it is drained until clear; the later
        // GL_NO_ERROR checks then see only the test's own errors.
        while (glGetError() != GL_NO_ERROR) {}
        realDetach = ext::glDetachShader;
        realDeleteShader = ext::glDeleteShader;
        realDeleteProgram = ext::glDeleteProgram;
        realDeleteFramebuffers = ext::glDeleteFramebuffersEXT;
        realDeleteRenderbuffers = ext::glDeleteRenderbuffersEXT;
        // The swap comes after saving: done the other way round, the real pointers would hold the
        // wrappers and every forward would call itself.
        ext::glDetachShader = recordDetach;
        ext::glDeleteShader = recordDeleteShader;
        ext::glDeleteProgram = recordDeleteProgram;
        ext::glDeleteFramebuffersEXT = recordDeleteFramebuffers;
        ext::glDeleteRenderbuffersEXT = recordDeleteRenderbuffers;
        calls.clear();
    }
    void TearDown() override {
        ext::glDetachShader = realDetach;
        ext::glDeleteShader = realDeleteShader;
        ext::glDeleteProgram = realDeleteProgram;
        ext::glDeleteFramebuffersEXT = realDeleteFramebuffers;
        ext::glDeleteRenderbuffersEXT = realDeleteRenderbuffers;
    }
};

// Creation pushes each object at the head of a doubly linked list, and releaseGpuObjects walks the
// program list before the target list, each from its head.
TEST_F(Registry, NewestAtTheHeadAndReleasedProgramsFirstNewestFirst) {
    RenderTarget* olderTarget = gpuRegistry.createRenderTarget(16, 8, GL_RGBA8, GL_REPEAT, GL_NEAREST);
    RenderTarget* newerTarget = gpuRegistry.createRenderTarget(8, 4, GL_RGBA8, -1, GL_CLAMP, GL_LINEAR);
    ShaderProgram* older = gpuRegistry.createProgram(316, 332);
    ShaderProgram* newer = gpuRegistry.createProgram(316, 332);

    EXPECT_EQ(gpuRegistry.programs, newer);
    EXPECT_EQ(newer->prev, nullptr);
    EXPECT_EQ(newer->next, older);
    EXPECT_EQ(older->prev, newer);
    EXPECT_EQ(gpuRegistry.targets, newerTarget);
    EXPECT_EQ(newerTarget->next, olderTarget);
    EXPECT_EQ(olderTarget->prev, newerTarget);

    // The same pair of IDs twice: two programs with six distinct objects.
    const std::set<GLuint> names{older->vertexShader, older->fragmentShader, older->program,
                                 newer->vertexShader, newer->fragmentShader, newer->program};
    // The set drops duplicates, so a size of 6 shows that no GL name is shared between the two
    // programs, and a zero count of 0 shows that every object was created.
    EXPECT_EQ(names.size(), 6u);
    EXPECT_EQ(names.count(0), 0u);

    // Walk the whole lists, as the exit-time release does.
    std::vector<std::string> expected;
    // The expected calls are built by the same head-first walk, so the newest program's five calls
    // come first, then the targets' deletes, newest target first.
    for (ShaderProgram* p = gpuRegistry.programs; p; p = p->next) {
        std::vector<std::string> one = programRelease(*p);
        expected.insert(expected.end(), one.begin(), one.end());
    }
    for (RenderTarget* t = gpuRegistry.targets; t; t = t->next) {
        expected.push_back(call("deleteFramebuffer", t->framebuffer));
        if (t->depthRenderbuffer != noDepthBuffer) expected.push_back(call("deleteRenderbuffer", t->depthRenderbuffer));
    }
    // 2 × 5 for the two programs plus 3 for the targets: the older target's framebuffer and depth
    // renderbuffer, and the newer target's framebuffer alone, since it was created with -1 and has
    // no depth buffer.
    ASSERT_EQ(expected.size(), 2 * 5 + 3u) << "the test expects only its own objects listed";
    // Texture deletes are not recorded, so the colour textures are checked through glIsTexture,
    // with their names read before the release.
    const GLuint olderTexture = olderTarget->colorTexture, newerTexture = newerTarget->colorTexture;
    gpuRegistry.releaseGpuObjects();
    EXPECT_EQ(calls, expected);
    EXPECT_FALSE(glIsTexture(olderTexture));
    EXPECT_FALSE(glIsTexture(newerTexture));
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));

    // Released objects stay listed until exit and make no GL call again.
    calls.clear();
    while (gpuRegistry.programs) gpuRegistry.removeProgram(gpuRegistry.programs);
    while (gpuRegistry.targets) gpuRegistry.removeRenderTarget(gpuRegistry.targets);
    // Removing objects that releaseGpuObjects has already freed must reach none of the recorded
    // entry points.
    EXPECT_TRUE(calls.empty());
}

TEST_F(Registry, RemovingAMiddleProgramRelinksItsNeighbours) {
    ShaderProgram* oldest = gpuRegistry.createProgram(316, 332);
    ShaderProgram* middle = gpuRegistry.createProgram(316, 317);
    ShaderProgram* newest = gpuRegistry.createProgram(316, 318);
    // The expected calls are taken before removal, while middle still holds its names.
    const std::vector<std::string> expected = programRelease(*middle);
    gpuRegistry.removeProgram(middle);
    EXPECT_EQ(calls, expected);
    EXPECT_EQ(newest->next, oldest);
    EXPECT_EQ(oldest->prev, newest);
    gpuRegistry.removeProgram(newest);
    EXPECT_EQ(gpuRegistry.programs, oldest);
    EXPECT_EQ(oldest->prev, nullptr);
    gpuRegistry.removeProgram(oldest);
    EXPECT_EQ(gpuRegistry.programs, nullptr);
}

TEST_F(Registry, TargetsWithAndWithoutDepthBuffer) {
    // The viewport is set to the full context so that the loop below can show that binding a
    // target leaves it unchanged.
    glViewport(0, 0, 64, 48);
    RenderTarget* withDepth = gpuRegistry.createRenderTarget(20, 10, GL_RGBA8, GL_REPEAT, GL_NEAREST);
    // After creation unit 0 is selected with the new colour texture on it.
    EXPECT_EQ(integer(GL_ACTIVE_TEXTURE), GL_TEXTURE0);
    EXPECT_EQ(GLuint(integer(GL_TEXTURE_BINDING_2D)), withDepth->colorTexture);
    EXPECT_EQ(integer(GL_FRAMEBUFFER_BINDING_EXT), 0);
    RenderTarget* without = gpuRegistry.createRenderTarget(7, 5, GL_RGBA8, -1, GL_CLAMP, GL_LINEAR);

    EXPECT_NE(withDepth->depthRenderbuffer, noDepthBuffer);
    EXPECT_EQ(depthAttachmentType(withDepth), GL_RENDERBUFFER_EXT);
    EXPECT_EQ(without->depthRenderbuffer, noDepthBuffer);
    EXPECT_EQ(depthAttachmentType(without), GL_NONE);

    // Each target must be a complete framebuffer, must keep the 64 × 48 viewport while bound, and
    // must have a texture whose level 0 has the target's width and height.
    for (const RenderTarget* t : {withDepth, without}) {
        t->bind();
        EXPECT_EQ(ext::glCheckFramebufferStatusEXT(GL_FRAMEBUFFER_EXT), GLenum(GL_FRAMEBUFFER_COMPLETE_EXT));
        GLint viewport[4];
        glGetIntegerv(GL_VIEWPORT, viewport);
        EXPECT_EQ(viewport[2], 64) << "binding a target keeps the viewport";
        EXPECT_EQ(viewport[3], 48);
        t->unbind();
        glBindTexture(GL_TEXTURE_2D, t->texture());
        GLint w = 0, h = 0;
        glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &w);
        glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_HEIGHT, &h);
        EXPECT_EQ(w, t->width);
        EXPECT_EQ(h, t->height);
    }
    EXPECT_EQ(withDepth->width, 20);
    EXPECT_EQ(without->height, 5);
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));

    // The names are copied before removal, since the target is not read after removeRenderTarget.
    const GLuint framebuffer = without->framebuffer, texture = without->colorTexture;
    gpuRegistry.removeRenderTarget(without);
    EXPECT_EQ(calls, std::vector<std::string>{call("deleteFramebuffer", framebuffer)});
    EXPECT_FALSE(glIsTexture(texture));
    calls.clear();
    const GLuint depth = withDepth->depthRenderbuffer;
    gpuRegistry.removeRenderTarget(withDepth);
    // The depth renderbuffer's delete is the last call, after the framebuffer's.
    EXPECT_EQ(calls.back(), call("deleteRenderbuffer", depth));
    EXPECT_EQ(gpuRegistry.targets, nullptr);
}

// A location of -1 must make bindTexture and every setUniform do nothing: GL raises no error, unit
// 2 stays active, and the bindings on units 1 and 2 are untouched.
TEST_F(Registry, AbsentUniformLeavesUnitsAndBindingsAlone) {
    ShaderProgram p = samplerProgram();
    GLuint textures[3];
    glGenTextures(3, textures);
    ext::glActiveTextureARB(GL_TEXTURE1);
    glBindTexture(GL_TEXTURE_2D, textures[0]);
    ext::glActiveTextureARB(GL_TEXTURE2);
    glBindTexture(GL_TEXTURE_2D, textures[1]);
    p.unuse();  // no program current: a real uniform call would raise an error
    p.bindTexture(-1, textures[2], 1);
    p.setUniform1f(-1, 1);
    p.setUniform2f(-1, 1, 2);
    p.setUniform3f(-1, 1, 2, 3);
    p.setUniform4f(-1, 1, 2, 3, 4);
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
    EXPECT_EQ(integer(GL_ACTIVE_TEXTURE), GL_TEXTURE2);
    EXPECT_EQ(GLuint(integer(GL_TEXTURE_BINDING_2D)), textures[1]);
    ext::glActiveTextureARB(GL_TEXTURE1);
    EXPECT_EQ(GLuint(integer(GL_TEXTURE_BINDING_2D)), textures[0]);
    // Unit 0, the GL default, is selected again.
    ext::glActiveTextureARB(GL_TEXTURE0);
}

// bindTexture selects the given unit, binds the texture there and sets the sampler to that unit's
// number, leaving that unit active.
TEST_F(Registry, BindTextureLeavesItsUnitSelectedAndPointsTheSampler) {
    ShaderProgram p = samplerProgram();
    const GLint location = p.uniformLocation("picture");
    ASSERT_NE(location, -1);
    EXPECT_EQ(p.uniformLocation("absent"), -1);
    GLuint textures[2];
    glGenTextures(2, textures);
    ext::glActiveTextureARB(GL_TEXTURE0);
    p.use();
    p.bindTexture(location, textures[0], 1);
    EXPECT_EQ(integer(GL_ACTIVE_TEXTURE), GL_TEXTURE1);
    EXPECT_EQ(GLuint(integer(GL_TEXTURE_BINDING_2D)), textures[0]);
    // The uniform query is looked up at run time, and it reads back the unit number that
    // bindTexture stored in the sampler.
    auto getUniform = reinterpret_cast<PFNGLGETUNIFORMIVPROC>(platformGlLookup("glGetUniformiv"));
    GLint unit = -1;
    getUniform(p.program, location, &unit);
    EXPECT_EQ(unit, 1);

    // A fixed-function bind made afterwards lands on unit 1.
    glBindTexture(GL_TEXTURE_2D, textures[1]);
    // Selecting unit 0 again shows that textures[1] went to unit 1 and not to unit 0.
    ext::glActiveTextureARB(GL_TEXTURE0);
    EXPECT_NE(GLuint(integer(GL_TEXTURE_BINDING_2D)), textures[1]);

    // unuse() returns to the fixed-function pipeline from any object.
    ShaderProgram other;
    // A default-constructed program is enough, because unuse makes program 0 current whatever
    // object it is called on.
    other.unuse();
    EXPECT_EQ(integer(GL_CURRENT_PROGRAM), 0);
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

}  // namespace
