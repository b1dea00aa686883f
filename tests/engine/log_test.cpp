#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/log/ConsoleWriter.h"

namespace engine {
namespace {

std::vector<std::string> g_lines;
void Collect(LogLevel, const char* line) { g_lines.emplace_back(line); }

class LogWriterTest : public ::testing::Test {
protected:
    void SetUp() override { g_lines.clear(); }
    void TearDown() override {
        Log::SetConsoleWriter(nullptr);
        Log::SetConsoleLevel(LogLevel::Info);
    }
};

// A console writer gets the lines stderr would print, without the newline, and the console's level
// and a silencing capture still hold.
TEST_F(LogWriterTest, AWriterGetsTheWholeLinesStderrWouldPrint) {
    Log::SetConsoleWriter(&Collect);
    Log::Info("Renderer: WebGL 1");
    Log::Debug("below the console's level");
    Log::SetConsoleLevel(LogLevel::Warning);
    Log::Info("below it now");
    Log::Warning("Storage is full");
    {
        LogCapture silent; // a capture without echo keeps the console quiet
        Log::Error("only the capture sees this");
        EXPECT_EQ(silent.CountLevel(LogLevel::Error), 1);
    }
    Log::Error("Theme content: broken");
    EXPECT_EQ(g_lines, (std::vector<std::string>{"[info] Renderer: WebGL 1", "[warning] Storage is full",
                                                 "[error] Theme content: broken"}));

    Log::SetConsoleWriter(nullptr);
    Log::Error("back on stderr");
    EXPECT_EQ(g_lines.size(), 3u);
}

} // namespace
} // namespace engine
