// Pipeline start-up on a context without OpenGL 2.0 (the lookup of
// glCreateShader fails): the error box, false, and no target or program.
// A binary of its own, since the pipeline's state is program-wide.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "director/show_start.h"
#include "gl/gpu_registry.h"
#include "gl/pipeline.h"
#include "gl_test_context.h"
#include "platform/services.h"
#include "test_platform.h"
#include "timing/frame_timer.h"

namespace {

struct Box {
    std::string text, caption;
    MessageBoxKind kind;
};
std::vector<Box> boxes;
int lookups = 0;

bool recordBox(const char* text, const char* caption, MessageBoxKind kind) {
    boxes.push_back({text, caption, kind});
    return true;
}

void* withoutOpenGl2(const char* name) {
    ++lookups;
    return std::strcmp(name, "glCreateShader") == 0 ? nullptr : platformGlLookup(name);
}

TEST(PipelineWithoutOpenGl2, ShowsTheGlslErrorBoxAndCreatesNoTargetOrProgram) {
    ASSERT_TRUE(openGlTestContext(640, 480)) << glTestContextError();
    showMessageBox = recordBox;
    glProcLookup = withoutOpenGl2;

    EXPECT_FALSE(startPipeline());

    ASSERT_EQ(boxes.size(), 1u);
    const std::string expected =
        "A bloody error occurred during GLSL init!\n\n"
        "Failed to hook OpenGL 2.0 functions.\nIs OpenGL 2.0 available on this machine?\n";
    EXPECT_EQ(boxes[0].text, expected);
    EXPECT_EQ(boxes[0].text.size(), 121u);
    EXPECT_EQ(boxes[0].caption, "GLSL ERROR!");
    EXPECT_EQ(boxes[0].kind, MessageBoxKind::Error);
    EXPECT_EQ(lookups, 1) << "nothing is looked up after glCreateShader";

    EXPECT_EQ(gpuRegistry.programs, nullptr);
    EXPECT_EQ(gpuRegistry.targets, nullptr);
    EXPECT_EQ(sceneTarget, nullptr);
    EXPECT_EQ(copyProgram.program, nullptr);
    // What comes before the guarded block has been made.
    EXPECT_NE(frameTimer, nullptr);
    EXPECT_NE(fontTexture, 0u);

    showMessageBox = platformMessageBox;
    glProcLookup = platformGlLookup;
}

}  // namespace
