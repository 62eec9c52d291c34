// faultdemo run end to end, watched the way a crash reporter watches it.
#include <signal.h>
#include <sys/wait.h>

#include <optional>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "arguments.h"
#include "child.h"
#include "contract.h"
#include "core_dump.h"
#include "output.h"
#include "system.h"
#include "temp.h"
#include "tools.h"

namespace {

using child::Stdout;
using expected::AboutMs;
using expected::Arguments;
using testing::StartsWith;

std::vector<std::string> faultdemo_with(std::vector<std::string> args) {
  args.insert(args.begin(), FAULTDEMO_EXE);
  return args;
}

child::Run run_faultdemo(std::vector<std::string> args,
                         Stdout out = Stdout::pipe) {
  child::Options options;
  options.argv = faultdemo_with(std::move(args));
  options.out = out;
  return child::run(options);
}

// Ended by SIGSEGV, with nothing on standard error.
void expect_ended_by_sigsegv(const child::Run& run) {
  expected::expect_ended_by_sigsegv(run);
  EXPECT_EQ(run.err, "") << "faultdemo writes nothing to standard error";
}

using expected::expect_plain_run;

// The arguments' content is never read, and an armed Thread 2 would fault
// only at 2 s: every one of these runs looks the same, on a pipe and in a
// file.
class PlainRun : public testing::TestWithParam<Arguments> {};
class PlainRunToAFile : public PlainRun {};

TEST_P(PlainRun, ShowsTheMainThreadAndThread1ThenEndsByItsFault) {
  expect_plain_run(run_faultdemo(GetParam().args, Stdout::pipe));
}

TEST_P(PlainRunToAFile, ShowsTheMainThreadAndThread1ThenEndsByItsFault) {
  expect_plain_run(run_faultdemo(GetParam().args, Stdout::file));
}

INSTANTIATE_TEST_SUITE_P(Arguments, PlainRun,
                         testing::ValuesIn(expected::argument_table()),
                         expected::row_name);
INSTANTIATE_TEST_SUITE_P(
    Arguments, PlainRunToAFile,
    testing::ValuesIn(expected::arguments({"NoArguments", "OneArgument"})),
    expected::row_name);

struct BrokenStdout {
  const char* name;
  Stdout out;
  // All that the watcher reads of the output, where it reads any.
  std::optional<std::string> seen;
};

class FailedStdout : public testing::TestWithParam<BrokenStdout> {};

// Output errors are never reported and never end the process: it runs on,
// silent, until Thread 1's fault at about 1 s. A stream that has failed stays
// failed: a pipe that fills up (its write fails with EAGAIN) and is drained
// long before the lines of 1 s fall due shows none of them.
TEST_P(FailedStdout, NeitherEndsTheProcessEarlyNorReachesStandardError) {
  const child::Run run = run_faultdemo({}, GetParam().out);
  SCOPED_TRACE(run.describe());
  expect_ended_by_sigsegv(run);
  EXPECT_THAT(run.end_ms, AboutMs(1000));
  if (GetParam().seen) {
    EXPECT_EQ(run.out_text(), *GetParam().seen)
        << "a line after standard output failed";
  }
}

INSTANTIATE_TEST_SUITE_P(
    Stdout, FailedStdout,
    testing::Values(
        BrokenStdout{"Closed", Stdout::closed, std::nullopt},
        BrokenStdout{"DevFull", Stdout::dev_full, std::nullopt},
        BrokenStdout{"PipeWithNoReader", Stdout::broken_pipe, std::nullopt},
        BrokenStdout{"ReaderLeavesAfterTheFirstLine", Stdout::reader_leaves,
                     expected::main_heartbeat + "\n"},
        BrokenStdout{"PipeFullThenDrained", Stdout::full_pipe, ""}),
    [](const testing::TestParamInfo<BrokenStdout>& row) {
      return row.param.name;
    });

// "SigCgt:\t0000000000000000" and the like, as a number.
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

// A watcher attaching once the first line is out finds three threads, named
// for what they are, and a process that catches no signal: the fault meets
// the system's default action.
TEST(Process, HasThreeNamedThreadsAndCatchesNoSignal) {
  std::string status;
  std::string main_name;
  std::vector<std::string> worker_names;
  child::Options options;
  options.argv = faultdemo_with({});
  options.on_first_line = [&](pid_t pid) {
    const std::string proc = "/proc/" + std::to_string(pid);
    status = support::read_file(proc + "/status");
    for (const std::string& task : support::files_in(proc + "/task")) {
      const std::string comm =
          support::read_file(proc + "/task/" + task + "/comm");
      (task == std::to_string(pid) ? main_name : worker_names.emplace_back()) =
          comm.substr(0, comm.find('\n'));
    }
  };
  const child::Run run = child::run(options);
  expect_plain_run(run);
  ASSERT_NE(status, "") << "the process was not seen while it ran";
  SCOPED_TRACE(status);
  EXPECT_EQ(status_field(status, "Threads"), 3u);
  // The Main Thread's name is the process's own, which ps and cores show.
  EXPECT_EQ(main_name, contract::process_name);
  EXPECT_THAT(worker_names,
              testing::UnorderedElementsAreArray(contract::workers_started));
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
  const std::string elsewhere = support::cores_elsewhere();
  if (!elsewhere.empty()) {
    GTEST_SKIP() << elsewhere;
  }
  const support::CoreDump dump(faultdemo_with({}));
  expect_plain_run(dump.run());
  EXPECT_TRUE(WCOREDUMP(dump.run().status)) << "no core dumped";
  EXPECT_THAT(dump.files(), testing::ElementsAre(StartsWith("core")))
      << "expected one core file in " << dump.dir();
}

// Traced from exec to the fault, faultdemo opens nothing but the shared
// libraries it is linked with and its workers' names, never reads standard
// input, and writes only its lines to standard output and each worker's name
// to that worker's name file.
TEST(Process, TouchesNothingButStandardOutputAndItsThreadNames) {
  SKIP_WITHOUT(support::tools::strace);
  const support::TempFile trace_file("faultdemo-trace");
  const child::Run run = support::run_tool(
      support::tools::strace,
      {"-f", "-qq", "-e", "signal=none", "-e", "trace=%file,%desc", "-o",
       trace_file.path(), FAULTDEMO_EXE, "x"},
      10000);
  const std::string trace = trace_file.text();
  SCOPED_TRACE(run.describe() + "trace:\n" + trace);
  expect_ended_by_sigsegv(run);
  EXPECT_EQ(expected::parse(run).error, "");

  const std::regex opened(
      R"re((?:open|openat)\((?:AT_FDCWD, )?"([^"]*)".*= (-?\d+))re");
  const std::regex library(
      R"(^/etc/ld\.so\.(cache|preload)$|\.so(\.[0-9]+)*$)");
  // Where the C library sets the name of a thread other than the caller's.
  const std::regex name_file(R"(^/proc/self/task/\d+/comm$)");
  const std::regex reads_stdin(R"(\b(read|readv|pread64|preadv2?)\(0,)");
  const std::regex writes(
      R"re(\b(write|writev|pwrite64|pwritev2?)\((\d+), "([^"]*)")re");
  std::istringstream lines(trace);
  std::string line;
  std::size_t stdout_writes = 0;
  std::vector<std::string> names_written;
  std::string name_fd;
  while (std::getline(lines, line)) {
    std::smatch m;
    if (std::regex_search(line, m, opened)) {
      const bool name = std::regex_search(m[1].str(), name_file);
      EXPECT_TRUE(name || std::regex_search(m[1].str(), library))
          << "opened " << m[1];
      if (name) {
        name_fd = m[2];
      }
    }
    EXPECT_FALSE(std::regex_search(line, reads_stdin)) << line;
    if (std::regex_search(line, m, writes)) {
      if (m[2] == "1") {
        ++stdout_writes;
      } else {
        EXPECT_EQ(m[2], name_fd) << line;
        names_written.push_back(m[3]);
      }
    }
  }
  EXPECT_GE(stdout_writes, 2u) << "the trace shows no output at all";
  EXPECT_THAT(
      names_written,
      testing::AnyOf(testing::IsEmpty(),
                     testing::ElementsAreArray(contract::workers_started)));
}

}  // namespace
