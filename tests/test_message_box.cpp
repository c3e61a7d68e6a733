// A message box that cannot be shown is said on standard error, never lost.
// Without a display SDL can show no box, which is what a machine without the
// X core fonts meets too.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "platform/services.h"
#include "test_platform.h"

namespace {

struct Case {
    MessageBoxKind kind;
    const char* caption;
    const char* text;
    bool expectedResult;
    const char* expectedLine;
};

TEST(MessageBox, AnUnshownBoxIsOneLineWithItsCaptionAndTheFailureValue) {
    unsetenv("DISPLAY");
    unsetenv("WAYLAND_DISPLAY");
    const Case cases[] = {
        {MessageBoxKind::Question, "Quorrin - Emberfall", "fullscreen mode?", false,
         "cinderveil: the message box \"Quorrin - Emberfall\" could not be shown ("},
        {MessageBoxKind::Error, "GLSL ERROR!", "A bloody error occurred during GLSL init!\n\nglCreateShader",
         true, "cinderveil: the message box \"GLSL ERROR!\" could not be shown ("},
        {MessageBoxKind::Information, "SHUTDOWN ERROR", "Release Of DC And RC Failed.", true,
         "cinderveil: the message box \"SHUTDOWN ERROR\" could not be shown ("},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.caption);
        testing::internal::CaptureStderr();
        const bool result = platformMessageBox(c.text, c.caption, c.kind);
        const std::string said = testing::internal::GetCapturedStderr();
        EXPECT_EQ(result, c.expectedResult);
        ASSERT_EQ(said.rfind(c.expectedLine, 0), 0u) << said;
        EXPECT_EQ(said.find('\n'), said.size() - 1) << "one line: " << said;
        if (c.kind == MessageBoxKind::Question) {
            EXPECT_NE(said.find("; taking the answer No"), std::string::npos) << said;
        } else {
            // The text follows whole, its line breaks folded into spaces.
            std::string folded = c.text;
            for (char& ch : folded) if (ch == '\n') ch = ' ';
            EXPECT_EQ(said.substr(said.size() - 1 - folded.size()), folded + "\n") << said;
        }
    }
}

}  // namespace
