// The tests' command runner: exit code and both output streams, and a command
// that outlives its limit killed with what it started, failing the test with
// the command and its output so far instead of hanging it.
#include "support/run_command.h"

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <string>

#include "support/bounded_wait.h"

namespace corvena {
namespace {

using namespace std::chrono_literals;

TEST(RunCommand, GivesTheExitCodeAndBothStreams) {
    const test::CommandResult result = test::run_command("echo out&& echo err 1>&2&& exit 3");
    EXPECT_EQ(result.status, 3);
    EXPECT_NE(result.output.find("out"), std::string::npos) << result.output;
    EXPECT_NE(result.output.find("err"), std::string::npos) << result.output;
}

#ifdef _WIN32
// cmd.exe counting from 0 by 0: a loop without end.
constexpr const char* endless = "echo started&& for /l %i in (0,0,1) do @rem";
#else
// The sleep runs in the background: only the whole group's end stops it.
constexpr const char* endless = "echo started; sleep 300 & echo child $!; wait";
#endif

TEST(RunCommand, ACommandPastItsLimitIsKilledAndFailsTheTest) {
    test::CommandResult result{0, ""};
    EXPECT_NONFATAL_FAILURE(result = test::run_command(endless, 300ms), "killed: echo started");
    EXPECT_EQ(result.status, -1);
    EXPECT_EQ(result.output.rfind("started", 0), 0u) << result.output;
#ifndef _WIN32
    const std::size_t at = result.output.find("child ");
    ASSERT_NE(at, std::string::npos) << result.output;
    const std::string pid = std::to_string(std::stol(result.output.substr(at + 6)));
    // Gone, or dead and waiting to be reaped by whoever adopted it.
    const auto ended = [&] {
        std::ifstream stat("/proc/" + pid + "/stat");
        std::string number, name, state;
        return !(stat >> number >> name >> state) || state == "Z";
    };
    EXPECT_TRUE(test::wait_until(ended, "the background sleep " + pid + " to end"));
#endif
}

}  // namespace
}  // namespace corvena
