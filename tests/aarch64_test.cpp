// faultdemo cross-built for 64-bit Arm Linux, run under qemu-user.
#include <signal.h>
#include <sys/wait.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "plain_run.h"
#include "watch.h"

namespace {

const std::vector<std::string> emulator = {AARCH64_EMULATOR};

// qemu-user's own word on a guest that a signal ended, its only line on
// standard error.
const std::string qemu_reports_sigsegv =
    "qemu: uncaught target signal 11 (Segmentation fault) - core dumped\n";

struct ArgumentList {
  const char* name;
  std::vector<std::string> args;
};

const ArgumentList argument_lists[] = {
    {"NoArguments", {}},
    {"OneEmptyArgument", {""}},
    {"OneArgument", {"x"}},
    {"SeveralArguments", {"-v", "a b", "it's", "$HOME", "x"}},
};

// Under qemu-user the first line comes once the emulator has translated the
// dynamic loader and the C++ runtime's start-up: 35 to 100 ms measured here
// beside a test suite running at -j8.
constexpr double qemu_startup_max = 2000;

std::string row_name(const testing::TestParamInfo<ArgumentList>& row) {
  return row.param.name;
}

class AArch64PlainRun : public testing::TestWithParam<ArgumentList> {};

// As on x86-64: the arguments are never read, and an armed Thread 2 is still
// asleep when Thread 1's fault ends the process. qemu then reports the
// guest's signal and ends itself by the same signal.
TEST_P(AArch64PlainRun, ShowsTheMainThreadAndThread1ThenEndsByItsFault) {
  watch::Options options;
  options.argv = emulator;
  options.argv.push_back(AARCH64_EXE);
  options.argv.insert(options.argv.end(), GetParam().args.begin(),
                      GetParam().args.end());
  options.timeout_ms = 30000;
  const watch::Run run = watch::run(options);
  SCOPED_TRACE(run.describe());
  EXPECT_FALSE(run.timed_out);
  ASSERT_TRUE(WIFSIGNALED(run.status)) << "not ended by a signal";
  EXPECT_EQ(WTERMSIG(run.status), SIGSEGV);
  EXPECT_EQ(run.err, qemu_reports_sigsegv);
  expect_plain_run_output(run, qemu_startup_max);
}

INSTANTIATE_TEST_SUITE_P(Arguments, AArch64PlainRun,
                         testing::ValuesIn(argument_lists), row_name);

}  // namespace
