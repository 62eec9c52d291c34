// faultdemo run end to end, watched the way a crash reporter watches it.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <regex>
#include <string>
#include <thread>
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
using testing::ContainsRegex;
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
void expect_silent_sigsegv(const child::Run& run) {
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
  expect_silent_sigsegv(run);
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
    expected::row_name);

// Thread 1's announcement and the Main Thread's second heartbeat fall due
// together at 1 s, in every run. Many runs at once, on a busy machine, give
// the two threads every chance to meet inside a line; each line must still
// come out whole, on every kind of standard output a watcher reads.
constexpr int runs_at_once = 50;

std::string stdout_name(const testing::TestParamInfo<Stdout>& row) {
  switch (row.param) {
    case Stdout::file:
      return "File";
    case Stdout::pty:
      return "Pty";
    default:
      return "Pipe";
  }
}

class WholeLines : public testing::TestWithParam<Stdout> {};

TEST_P(WholeLines, InEveryOneOfManyRunsAtOnce) {
  std::vector<child::Run> runs(runs_at_once);
  std::vector<std::thread> watchers;
  for (child::Run& run : runs) {
    watchers.emplace_back(
        [&run, out = GetParam()] { run = run_faultdemo({}, out); });
  }
  for (std::thread& watcher : watchers) {
    watcher.join();
  }
  int broken = 0;
  for (const child::Run& run : runs) {
    const expected::Lines lines = expected::parse(run);
    SCOPED_TRACE(run.describe());
    expect_silent_sigsegv(run);
    broken += lines.error.empty() ? 0 : 1;
    EXPECT_EQ(lines.error, "");
    EXPECT_EQ(lines.count(expected::thread1_announces), 1u);
  }
  EXPECT_EQ(broken, 0) << "runs with a broken line, of " << runs_at_once;
}

INSTANTIATE_TEST_SUITE_P(Stdout, WholeLines,
                         testing::Values(Stdout::pipe, Stdout::file,
                                         Stdout::pty),
                         stdout_name);

// Under a file-size limit, a write to standard output that goes beyond it
// fails like any other output error (the part that fits is written), and
// the process still ends by Thread 1's fault, on time, not by SIGXFSZ.
class FileSizeLimit : public testing::TestWithParam<long long> {};

TEST_P(FileSizeLimit, FailsTheWriteAndLeavesTheFaultOnTime) {
  child::Options options;
  options.argv = faultdemo_with({});
  options.out = Stdout::file;
  options.file_size_limit = GetParam();
  const child::Run run = child::run(options);
  SCOPED_TRACE(run.describe());
  expect_silent_sigsegv(run);
  EXPECT_THAT(run.end_ms, AboutMs(1000));
  const std::string out = run.out_text();
  EXPECT_EQ(out.size(), static_cast<std::size_t>(GetParam()))
      << "not filled to the limit, or beyond it";
  const std::string first = expected::main_heartbeat + "\n";
  EXPECT_EQ(out.substr(0, first.size()), first.substr(0, out.size()));
  if (out.size() > first.size()) {
    // The start of one of the two lines of 1 s.
    const std::string rest = out.substr(first.size());
    EXPECT_THAT((std::vector<std::string>{expected::thread1_announces,
                                          expected::main_heartbeat}),
                testing::Contains(StartsWith(rest)));
  }
}

INSTANTIATE_TEST_SUITE_P(Bytes, FileSizeLimit, testing::Values(0, 40),
                         [](const testing::TestParamInfo<long long>& row) {
                           return "Of" + std::to_string(row.param) + "Bytes";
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
    status = support::read_file("/proc/" + std::to_string(pid) + "/status");
    for (const support::Task& task : support::tasks_of(pid)) {
      (task.tid == std::to_string(pid) ? main_name
                                       : worker_names.emplace_back()) =
          task.name;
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
  const unsigned long long output_errors =
      (1ull << (SIGPIPE - 1)) | (1ull << (SIGXFSZ - 1));
  EXPECT_EQ(status_field(status, "SigIgn") & classic, output_errors)
      << "only SIGPIPE and SIGXFSZ are ignored";
}

// The process among pid and its descendants that runs faultdemo, or 0.
pid_t faultdemo_in(pid_t pid) {
  const std::string proc = "/proc/" + std::to_string(pid);
  std::error_code error;
  if (std::filesystem::read_symlink(proc + "/exe", error) ==
      std::filesystem::canonical(FAULTDEMO_EXE)) {
    return pid;
  }
  std::istringstream children(
      support::read_file(proc + "/task/" + std::to_string(pid) + "/children"));
  for (pid_t child; children >> child;) {
    if (const pid_t found = faultdemo_in(child)) {
      return found;
    }
  }
  return 0;
}

// Each thread's name, the main thread's first, as the system shows them from
// outside.
std::vector<std::string> thread_names(pid_t pid) {
  std::vector<std::string> names;
  for (const support::Task& task : support::tasks_of(pid)) {
    names.push_back(task.name);
  }
  return names;
}

// Whether a /proc is mounted where faultdemo runs.
enum class Proc { mounted, none };

// Where faultdemo runs with a /proc that is not its own, or none, the
// creator's naming of a worker changes nothing; each worker names itself.
struct Setting {
  const char* name;
  std::vector<std::string> unshare_options;
  std::vector<std::string> command;  // run by unshare, before faultdemo's path
  // What must hold of faultdemo's own /proc/PID/status and mountinfo for the
  // row to mean anything.
  const char* status_shows;
  Proc proc;  // what faultdemo's mountinfo shows of /proc
};

class ThreadNames : public testing::TestWithParam<Setting> {};

TEST_P(ThreadNames, AreTheWorkersOwnWhatever_procShows) {
  SKIP_WITHOUT(support::tools::unshare);
  std::vector<std::string> args = GetParam().unshare_options;
  args.push_back("true");
  const child::Run probe = support::run_tool(support::tools::unshare, args);
  if (!WIFEXITED(probe.status) || WEXITSTATUS(probe.status) != 0) {
    GTEST_SKIP() << "unshare is not permitted here: " << probe.describe();
  }
  child::Options options;
  options.argv = {support::tools::unshare.path};
  for (const auto* part : {&GetParam().unshare_options, &GetParam().command}) {
    options.argv.insert(options.argv.end(), part->begin(), part->end());
  }
  options.argv.push_back(FAULTDEMO_EXE);
  std::string status;
  std::string mounts;
  std::vector<std::string> names;
  options.on_first_line = [&](pid_t pid) {
    const pid_t faultdemo = faultdemo_in(pid);
    if (faultdemo == 0) {
      return;
    }
    const std::string proc = "/proc/" + std::to_string(faultdemo);
    status = support::read_file(proc + "/status");
    mounts = support::read_file(proc + "/mountinfo");
    // The workers name themselves as they start, which may be just after
    // the first line.
    for (int tries = 0; tries < 50; ++tries) {
      names = thread_names(faultdemo);
      if (names.size() == 3 && names[1] != names[0] && names[2] != names[0]) {
        break;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
  };
  const child::Run run = child::run(options);
  SCOPED_TRACE(run.describe() + status);
  expect_plain_run(run);
  ASSERT_FALSE(names.empty()) << "faultdemo was not found while it ran";
  EXPECT_THAT(status, ContainsRegex(GetParam().status_shows));
  EXPECT_EQ(mounts.find(" /proc ") != std::string::npos,
            GetParam().proc == Proc::mounted)
      << mounts;
  EXPECT_THAT(names, testing::ElementsAre(contract::process_name, testing::_,
                                          testing::_));
  EXPECT_THAT(std::vector<std::string>(names.begin() + 1, names.end()),
              testing::UnorderedElementsAre(contract::thread1_name,
                                            contract::thread2_name));
}

INSTANTIATE_TEST_SUITE_P(
    Settings, ThreadNames,
    testing::Values(
        // PID 1 of a PID namespace of its own, with the /proc of the
        // namespace outside, where its thread IDs are others'.
        Setting{"OwnPidNamespaceOutsidersProc",
                {"--fork", "--pid"},
                {},
                "NSpid:[[:space:]]+[0-9]+[[:space:]]+1\n",
                Proc::mounted},
        // No /proc at all, in a mount namespace of its own.
        Setting{"NoProc",
                {"--mount", "--propagation", "private"},
                {"sh", "-c", "umount -l /proc && exec \"$0\""},
                "NSpid:[[:space:]]+[0-9]+\n",
                Proc::none}),
    [](const testing::TestParamInfo<Setting>& row) { return row.param.name; });

// With core dumps enabled, Thread 1's fault leaves a core file beside it.
TEST(Process, LeavesACoreWhereCoreDumpsAreEnabled) {
  SKIP_UNLESS_CORES_LAND_HERE();
  const support::CoreDump dump(faultdemo_with({}));
  expect_plain_run(dump.run());
  EXPECT_TRUE(WCOREDUMP(dump.run().status)) << "no core dumped";
  EXPECT_THAT(dump.files(), testing::ElementsAre(StartsWith("core")))
      << "expected one core file in " << dump.dir();
}

// Traced from exec to the fault, faultdemo opens nothing but the shared
// libraries it is linked with and its workers' names, never reads standard
// input, and writes only its lines to standard output and each worker's name
// to that worker's name file; each worker also names itself.
TEST(Process, TouchesNothingButStandardOutputAndItsThreadNames) {
  SKIP_WITHOUT(support::tools::strace);
  const support::TempFile trace_file("faultdemo-trace");
  const child::Run run = support::run_tool(
      support::tools::strace,
      {"-f", "-qq", "-y", "-e", "signal=none", "-e", "trace=%file,%desc,prctl",
       "-o", trace_file.path(), FAULTDEMO_EXE, "x"},
      10000);
  const std::string trace = trace_file.text();
  SCOPED_TRACE(run.describe() + "trace:\n" + trace);
  expect_silent_sigsegv(run);
  EXPECT_EQ(expected::parse(run).error, "");

  // A call that another thread's interrupts is cut in two lines, the first
  // "<unfinished ...>": only what comes before that is read. -y gives each
  // descriptor's file in <...> after its number.
  const std::regex opened(R"re((?:open|openat)\((?:AT_FDCWD, )?"([^"]*)")re");
  const std::regex library(
      R"(^/etc/ld\.so\.(cache|preload)$|\.so(\.[0-9]+)*$)");
  // Where the C library sets the name of a thread other than the caller's.
  const std::regex name_file(R"(^/proc/self/task/\d+/comm$)");
  const std::regex name_fd(R"(^/proc/\d+/task/\d+/comm$)");
  const std::regex reads_stdin(R"(\b(read|readv|pread64|preadv2?)\(0[<,])");
  const std::regex writes(
      R"re(\b(write|writev|pwrite64|pwritev2?)\((\d+)<([^>]*)>, "([^"]*)")re");
  // Or where a thread names itself.
  const std::regex names_itself(R"re(\bprctl\(PR_SET_NAME, "([^"]*)")re");
  std::size_t stdout_writes = 0;
  std::vector<std::string> names_written;
  std::vector<std::string> names_taken;
  for (const std::string& line : support::lines_of(trace)) {
    std::smatch m;
    if (std::regex_search(line, m, names_itself)) {
      names_taken.push_back(m[1]);
      continue;
    }
    if (std::regex_search(line, m, opened)) {
      EXPECT_TRUE(std::regex_search(m[1].str(), name_file) ||
                  std::regex_search(m[1].str(), library))
          << "opened " << m[1];
    }
    EXPECT_FALSE(std::regex_search(line, reads_stdin)) << line;
    if (std::regex_search(line, m, writes)) {
      if (m[2] == "1") {
        ++stdout_writes;
      } else {
        EXPECT_TRUE(std::regex_search(m[3].str(), name_fd)) << line;
        names_written.push_back(m[4]);
      }
    }
  }
  EXPECT_GE(stdout_writes, 2u) << "the trace shows no output at all";
  // The creator names each worker once, in the order it starts them; each
  // worker names itself once, in whatever order they run.
  EXPECT_THAT(names_written,
              testing::ElementsAreArray(contract::workers_started));
  EXPECT_THAT(names_taken,
              testing::UnorderedElementsAreArray(contract::workers_started));
}

}  // namespace
