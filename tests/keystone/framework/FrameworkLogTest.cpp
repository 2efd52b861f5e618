// The framework's log hook: exact text, level, long lines, restoring the default sink.
#include <string>

#include <gtest/gtest.h>

#include "TestComponents.h"

namespace {

TEST(FrameworkLog, SinkReceivesTheFormattedLineWhole) {
    const std::string longText(2000, 'x');
    {
        fwtest::LogCapture log;
        FRAMEWORKSDK::FrameworkLog(3, "Version = %u.\n", 16777218u);
        FRAMEWORKSDK::FrameworkLog(2, "%s|%d\n", longText.c_str(), 7);
        EXPECT_EQ(log.lines(), (std::vector<std::string>{"Version = 16777218.\n", longText + "|7\n"}));
        EXPECT_EQ(log.levels(), (std::vector<int>{3, 2}));
    }
    // Dropping the capture restores the stderr sink.
    testing::internal::CaptureStderr();
    FRAMEWORKSDK::FrameworkLog(2, "after %s\n", "restore");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "after restore\n");
}

}  // namespace
