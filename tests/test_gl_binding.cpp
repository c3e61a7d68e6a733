// The run-time binding of the GL 2.0, framebuffer-object and multitexture
// entry points, seen through a lookup that records every name it is asked.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "gl/gl_api.h"
#include "gl_test_context.h"
#include "platform/services.h"
#include "test_platform.h"

namespace {

struct Slot {
    const char* name;
    void* const* pointer;
};

#define SLOT(f) {#f, reinterpret_cast<void* const*>(&ext::f)}
// The lookup order, names exactly as the lookup must receive them.
const Slot table[] = {
    SLOT(glCreateShader), SLOT(glDeleteShader), SLOT(glAttachShader), SLOT(glDetachShader),
    SLOT(glCompileShader), SLOT(glGetShaderiv), SLOT(glGetShaderInfoLog), SLOT(glShaderSource),
    SLOT(glCreateProgram), SLOT(glDeleteProgram), SLOT(glLinkProgram), SLOT(glUseProgram),
    SLOT(glGetProgramiv), SLOT(glGetProgramInfoLog), SLOT(glGetUniformLocationARB), SLOT(glUniform1f),
    SLOT(glUniform2f), SLOT(glUniform3f), SLOT(glUniform4f), SLOT(glUniform1i), SLOT(glUniform2i),
    SLOT(glUniform3i), SLOT(glUniform4i), SLOT(glUniformMatrix4fv), SLOT(glGetAttribLocation),
    SLOT(glVertexAttrib1f), SLOT(glVertexAttrib2f), SLOT(glVertexAttrib3f), SLOT(glVertexAttrib4f),
    SLOT(glGenFramebuffersEXT), SLOT(glBindFramebufferEXT), SLOT(glDeleteFramebuffersEXT),
    SLOT(glGenRenderbuffersEXT), SLOT(glBindRenderbufferEXT), SLOT(glDeleteRenderbuffersEXT),
    SLOT(glFramebufferTexture2DEXT), SLOT(glFramebufferRenderbufferEXT), SLOT(glCheckFramebufferStatusEXT),
    SLOT(glRenderbufferStorageEXT), SLOT(glActiveTextureARB), SLOT(glDrawBuffers),
};
#undef SLOT

const char failureText[] = "Failed to hook OpenGL 2.0 functions.\nIs OpenGL 2.0 available on this machine?\n";

std::vector<std::string> asked;
std::string missing;  // the one name the recording lookup pretends not to know

void* recordingLookup(const char* name) {
    asked.push_back(name);
    if (missing == name) return nullptr;
    return platformGlLookup(name);
}

class GlBinding : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(openGlTestContext(64, 48)) << glTestContextError();
        asked.clear();
        missing.clear();
        glProcLookup = recordingLookup;
    }
    void TearDown() override {
        glProcLookup = platformGlLookup;
        bindGlEntryPoints();
    }
};

TEST_F(GlBinding, LooksEveryEntryPointUpOnceInTableOrderAndStoresWhatItGot) {
    bindGlEntryPoints();
    ASSERT_EQ(asked.size(), std::size(table));
    for (size_t i = 0; i < std::size(table); ++i) {
        EXPECT_EQ(asked[i], table[i].name) << "lookup " << i + 1;
        // Mesa offers all of them; each must land in its own pointer.
        void* expected = platformGlLookup(table[i].name);
        EXPECT_NE(expected, nullptr) << table[i].name;
        EXPECT_EQ(*table[i].pointer, expected) << table[i].name;
    }
    EXPECT_EQ(glLookupCount(), 41);
}

TEST_F(GlBinding, WithoutCreateShaderFailsAfterTheFirstLookup) {
    missing = "glCreateShader";
    try {
        bindGlEntryPoints();
        FAIL() << "no failure raised";
    } catch (const GlBindingFailure& failure) {
        EXPECT_STREQ(failure.text, failureText);
        EXPECT_EQ(std::strlen(failure.text), 78u);
    }
    EXPECT_EQ(asked, std::vector<std::string>{"glCreateShader"});
    EXPECT_EQ(ext::glCreateShader, nullptr);
}

// Entry points that the programs and render targets call: a missing one is
// reported like a missing OpenGL 2.0 rather than called through null.
TEST_F(GlBinding, MissingEntryPointThatIsCalledRaisesTheSameText) {
    for (const char* name : {"glShaderSource", "glGetUniformLocationARB", "glUniform1i", "glGenFramebuffersEXT",
                             "glRenderbufferStorageEXT", "glActiveTextureARB"}) {
        missing = name;
        asked.clear();
        try {
            bindGlEntryPoints();
            ADD_FAILURE() << name << ": no failure raised";
        } catch (const GlBindingFailure& failure) {
            EXPECT_STREQ(failure.text, failureText) << name;
        }
    }
}

TEST_F(GlBinding, MissingBoundOnlyEntryPointIsAccepted) {
    for (const char* name : {"glGetShaderInfoLog", "glUniformMatrix4fv", "glVertexAttrib4f",
                             "glCheckFramebufferStatusEXT", "glDrawBuffers"}) {
        missing = name;
        asked.clear();
        EXPECT_NO_THROW(bindGlEntryPoints()) << name;
        EXPECT_EQ(asked.size(), std::size(table)) << name;
    }
}

}  // namespace
