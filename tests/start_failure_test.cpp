// A worker that cannot be started: faultdemo says which and why on standard
// error and ends at once with status 71, before any thread has printed or
// faulted.
#include <sys/wait.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <tuple>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "arguments.h"
#include "child.h"
#include "contract.h"
#include "output.h"
#include "tools.h"

namespace {

using expected::Arguments;

// EX_OSERR: the system could not give faultdemo a thread.
constexpr int cannot_start_thread = contract::cannot_start_exit_status;

// How soon after its start the process ends: at once, or once a blocked
// standard error lets its last write through.
void expect_start_failure(const child::Run& run, const std::string& thread,
                          int error, double ends_after_ms = 0) {
  SCOPED_TRACE(run.describe());
  EXPECT_FALSE(run.timed_out);
  ASSERT_TRUE(WIFEXITED(run.status)) << "not ended by an exit";
  EXPECT_EQ(WEXITSTATUS(run.status), cannot_start_thread);
  EXPECT_EQ(run.err,
            contract::cannot_start(thread, std::strerror(error)) + "\n");
  EXPECT_EQ(run.out_text(), "") << "a thread printed before the end";
  EXPECT_THAT(run.end_ms - ends_after_ms, expected::AtOnce());
}

// Thread 2 is started first, Thread 1 second.
struct FailingStart {
  const char* name;
  int call;  // the failing pthread_create, counted from 1
  const std::string& thread;
};
const FailingStart failing_starts[] = {
    {"Thread2sStartFails", 1, contract::workers_started[0]},
    {"Thread1sStartFails", 2, contract::workers_started[1]},
};

class StartFails
    : public testing::TestWithParam<std::tuple<FailingStart, Arguments>> {};

// faultdemo started through a library that fails its call-th
// pthread_create.
child::Options failing_start(int call, const Arguments& arguments) {
  child::Options options;
  options.argv = {FAULTDEMO_EXE};
  options.argv.insert(options.argv.end(), arguments.args.begin(),
                      arguments.args.end());
  options.environment = {std::string("LD_PRELOAD=") + FAIL_THREAD_START_LIB,
                         "FAIL_PTHREAD_CREATE=" + std::to_string(call)};
  return options;
}

// Plain and armed.
TEST_P(StartFails, EndsAtOnceWithStatus71AndTheReasonOnStandardError) {
  const auto& [start, arguments] = GetParam();
  expect_start_failure(child::run(failing_start(start.call, arguments)),
                       start.thread, EPERM);
}

// Thread 2 is already running when Thread 1's start fails. With standard
// error a full pipe that nobody reads for 3 s, faultdemo waits that long to
// say why, and Thread 2 waits with it: it neither prints its heartbeat (due
// at 2 s) nor, armed, faults. Once the pipe drains, the reason goes out and
// the process ends with status 71.
constexpr double stderr_blocked_ms = 3000;

TEST_P(StartFails, StaysAStartFailureWhileStandardErrorIsBlocked) {
  const auto& [start, arguments] = GetParam();
  child::Options options = failing_start(start.call, arguments);
  options.err_full_ms = stderr_blocked_ms;
  expect_start_failure(child::run(options), start.thread, EPERM,
                       stderr_blocked_ms);
}

INSTANTIATE_TEST_SUITE_P(
    Starts, StartFails,
    testing::Combine(testing::ValuesIn(failing_starts),
                     testing::ValuesIn(expected::arguments({"NoArguments",
                                                            "OneArgument"}))),
    [](const testing::TestParamInfo<StartFails::ParamType>& row) {
      return std::string(std::get<0>(row.param).name) +
             std::get<1>(row.param).name;
    });

// The same from the system itself: with 6 MiB of address space, faultdemo
// loads and runs main, but the first thread's stack (8 MiB, the stack limit
// set here) does not fit. Measured: 3 to 10 MiB fail Thread 2's start, 12 to
// 16 MiB Thread 1's, 2 MiB does not even load the C library.
TEST(StartFailsBySystemLimit, WhereTheAddressSpaceHasNoRoomForAThreadsStack) {
  SKIP_WITHOUT(support::tools::prlimit);
  const child::Run run = support::run_tool(
      support::tools::prlimit,
      {"--as=" + std::to_string(6 * 1024 * 1024),
       "--stack=" + std::to_string(8 * 1024 * 1024), FAULTDEMO_EXE},
      10000);
  expect_start_failure(run, contract::workers_started[0], EAGAIN);
}

}  // namespace
