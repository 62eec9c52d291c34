// faultdemo run end to end, watched the way a crash reporter watches it.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core_dump.h"
#include "plain_run.h"
#include "watch.h"

namespace {

using watch::Stdout;

using watch::about_1s_max;
using watch::about_1s_min;
using watch::at_once_max;

std::vector<std::string> faultdemo_with(std::vector<std::string> args) {
  args.insert(args.begin(), FAULTDEMO_EXE);
  return args;
}

watch::Run run_faultdemo(std::vector<std::string> args,
                         Stdout out = Stdout::pipe) {
  watch::Options options;
  options.argv = faultdemo_with(std::move(args));
  options.out = out;
  return watch::run(options);
}

void expect_ended_by_sigsegv(const watch::Run& run) {
  EXPECT_FALSE(run.timed_out);
  ASSERT_TRUE(WIFSIGNALED(run.status)) << "not ended by a signal";
  EXPECT_EQ(WTERMSIG(run.status), SIGSEGV);
  EXPECT_EQ(run.err, "") << "faultdemo writes nothing to standard error";
}

void expect_plain_run(const watch::Run& run) {
  SCOPED_TRACE(run.describe());
  expect_ended_by_sigsegv(run);
  expect_plain_run_output(run, at_once_max);
}

struct PlainCase {
  const char* name;
  std::vector<std::string> args;
  Stdout out;
};

std::vector<std::string> many_arguments(int n) {
  std::vector<std::string> args;
  for (int i = 0; i < n; ++i) {
    args.push_back("argument-" + std::to_string(i));
  }
  return args;
}

class PlainRun : public testing::TestWithParam<PlainCase> {};

// The arguments' content is never read, and an armed Thread 2 would fault
// only at 2 s: every one of these runs looks the same.
TEST_P(PlainRun, ShowsTheMainThreadAndThread1ThenEndsByItsFault) {
  expect_plain_run(run_faultdemo(GetParam().args, GetParam().out));
}

INSTANTIATE_TEST_SUITE_P(
    Arguments, PlainRun,
    testing::Values(
        PlainCase{"NoArguments", {}, Stdout::pipe},
        PlainCase{"OneEmptyArgument", {""}, Stdout::pipe},
        PlainCase{"OneArgument", {"x"}, Stdout::pipe},
        PlainCase{"Help", {"--help"}, Stdout::pipe},
        PlainCase{"Version", {"--version"}, Stdout::pipe},
        PlainCase{"SeveralArguments", {"-v", "a b", "--", "x"}, Stdout::pipe},
        PlainCase{"ThousandsOfArguments", many_arguments(5000), Stdout::pipe},
        PlainCase{"NoArgumentsToAFile", {}, Stdout::file},
        PlainCase{"OneArgumentToAFile", {"x"}, Stdout::file}),
    [](const testing::TestParamInfo<PlainCase>& row) {
      return row.param.name;
    });

class FailedStdout : public testing::TestWithParam<Stdout> {};

// Output errors are never reported and never end the process: it runs on,
// silent, until Thread 1's fault at about 1 s.
TEST_P(FailedStdout, NeitherEndsTheProcessEarlyNorReachesStandardError) {
  const watch::Run run = run_faultdemo({}, GetParam());
  SCOPED_TRACE(run.describe());
  expect_ended_by_sigsegv(run);
  EXPECT_GE(run.end_ms, about_1s_min);
  EXPECT_LE(run.end_ms, about_1s_max + at_once_max);
}

INSTANTIATE_TEST_SUITE_P(Stdout, FailedStdout,
                         testing::Values(Stdout::closed, Stdout::dev_full,
                                         Stdout::broken_pipe,
                                         Stdout::reader_leaves),
                         [](const testing::TestParamInfo<Stdout>& row) {
                           switch (row.param) {
                             case Stdout::closed:
                               return "Closed";
                             case Stdout::dev_full:
                               return "DevFull";
                             case Stdout::broken_pipe:
                               return "PipeWithNoReader";
                             case Stdout::reader_leaves:
                               return "ReaderLeavesAfterTheFirstLine";
                             default:
                               return "Other";
                           }
                         });

// "SigCgt:\t0000000000000000" and the like, as a bit mask.
unsigned long long status_field(const std::string& status,
                                const std::string& name) {
  std::smatch m;
  const std::regex field(name + ":\\s*([0-9a-fA-F]+)");
  if (!std::regex_search(status, m, field)) {
    ADD_FAILURE() << "no " << name << " in /proc/<pid>/status";
    return 0;
  }
  return std::stoull(m[1], nullptr, name == "Threads" ? 10 : 16);
}

// A watcher attaching once the first line is out finds three threads, and a
// process that catches no signal: the fault meets the system's default action.
TEST(Process, HasThreeThreadsAndCatchesNoSignal) {
  std::string status;
  watch::Options options;
  options.argv = faultdemo_with({});
  options.on_first_line = [&status](pid_t pid) {
    status = watch::read_file("/proc/" + std::to_string(pid) + "/status");
  };
  const watch::Run run = watch::run(options);
  expect_plain_run(run);
  ASSERT_NE(status, "") << "the process was not seen while it ran";
  SCOPED_TRACE(status);
  EXPECT_EQ(status_field(status, "Threads"), 3u);
  // The C library may keep real-time signals of its own; the classic ones,
  // SIGSEGV among them, keep their default action.
  const unsigned long long classic = (1ull << 31) - 1;
  EXPECT_EQ(status_field(status, "SigCgt") & classic, 0u);
  const unsigned long long sigpipe = 1ull << (SIGPIPE - 1);
  EXPECT_EQ(status_field(status, "SigIgn") & classic, sigpipe)
      << "only SIGPIPE is ignored";
}

// With core dumps enabled, Thread 1's fault leaves a core file beside it.
TEST(Process, LeavesACoreWhereCoreDumpsAreEnabled) {
  const std::string elsewhere = watch::cores_elsewhere();
  if (!elsewhere.empty()) {
    GTEST_SKIP() << elsewhere;
  }
  const CoreDump dump(faultdemo_with({}));
  expect_plain_run(dump.run());
  EXPECT_TRUE(WCOREDUMP(dump.run().status)) << "no core dumped";
  ASSERT_EQ(dump.files().size(), 1u)
      << "expected one core file in " << dump.dir();
  EXPECT_EQ(dump.files()[0].rfind("core", 0), 0u) << dump.files()[0];
}

// Traced from exec to the fault, faultdemo opens nothing but the shared
// libraries it is linked with, never reads standard input, and writes only
// to standard output.
TEST(Process, TouchesNothingButStandardOutput) {
  const std::string strace = watch::find_on_path("strace");
  if (strace.empty()) {
    GTEST_SKIP() << "strace is not installed";
  }
  char trace_template[] = "/tmp/faultdemo-trace-XXXXXX";
  const int trace_fd = mkstemp(trace_template);
  ASSERT_GE(trace_fd, 0);
  close(trace_fd);
  const std::string trace_path = trace_template;

  watch::Options options;
  options.argv = {strace,
                  "-f",
                  "-qq",
                  "-e",
                  "signal=none",
                  "-e",
                  "trace=%file,%desc",
                  "-o",
                  trace_path,
                  FAULTDEMO_EXE,
                  "x"};
  const watch::Run run = watch::run(options);
  const std::string trace = watch::read_file(trace_path);
  unlink(trace_path.c_str());
  SCOPED_TRACE(run.describe() + "trace:\n" + trace);
  expect_ended_by_sigsegv(run);
  EXPECT_EQ(watch::parse(run).error, "");

  const std::regex opened(R"re((?:open|openat)\((?:AT_FDCWD, )?"([^"]*)")re");
  const std::regex library(
      R"(^/etc/ld\.so\.(cache|preload)$|\.so(\.[0-9]+)*$)");
  const std::regex reads_stdin(R"(\b(read|readv|pread64|preadv2?)\(0,)");
  const std::regex writes(R"(\b(write|writev|pwrite64|pwritev2?)\((\d+),)");
  std::istringstream lines(trace);
  std::string line;
  std::size_t stdout_writes = 0;
  while (std::getline(lines, line)) {
    std::smatch m;
    if (std::regex_search(line, m, opened)) {
      EXPECT_TRUE(std::regex_search(m[1].str(), library)) << "opened " << m[1];
    }
    EXPECT_FALSE(std::regex_search(line, reads_stdin)) << line;
    if (std::regex_search(line, m, writes)) {
      EXPECT_EQ(m[2], "1") << line;
      ++stdout_writes;
    }
  }
  EXPECT_GE(stdout_writes, 2u) << "the trace shows no output at all";
}

}  // namespace
