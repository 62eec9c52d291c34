// faultdemo as the other watchers crash-reporter developers use see it:
// lldb live and on the core, elfutils on the core, and an in-process crash
// reporter preloaded into the unchanged executable. One table; a row whose
// tool is missing is skipped, naming the tool and its package.
#include <sys/wait.h>

#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "arguments.h"
#include "child.h"
#include "contract.h"
#include "core_dump.h"
#include "eu_stack.h"
#include "expected_faults.h"
#include "lldb_client.h"
#include "machine_code.h"
#include "matchers.h"
#include "output.h"
#include "system.h"
#include "tools.h"

namespace {

using debuggers::thread1_faults;
using debuggers::thread2_faults;
// The text as a regular expression that matches it and nothing else.
std::string literally(const std::string& text) {
  std::string escaped;
  for (const char c : text) {
    if (std::string("\\^$.|?*+()[]{}").find(c) != std::string::npos) {
      escaped += '\\';
    }
    escaped += c;
  }
  return escaped;
}

using expected::AtOnce;
using testing::ContainsRegex;
using testing::HasSubstr;

// A plain run's core, made where cores land beside the process.
class PlainRunCore {
 public:
  PlainRunCore() : dump_({FAULTDEMO_EXE}) {}
  // Empty where the run left no core: a failure has been reported then.
  std::string path() const {
    EXPECT_TRUE(WIFSIGNALED(dump_.run().status) &&
                WCOREDUMP(dump_.run().status))
        << dump_.run().describe();
    EXPECT_NE(dump_.core_path(), "") << "no core in " << dump_.dir();
    return dump_.core_path();
  }

 private:
  support::CoreDump dump_;
};

// Started with an argument: at the first stop Thread 1 at its store; moved
// past it, Thread 2 at its own; moved past that too, Thread 2's heartbeat at
// once.
void lldb_live() {
  const lldb::Session s =
      lldb::debug(FAULTDEMO_EXE, expected::arguments({"OneArgument"})[0].args,
                  {lldb::Action::resume, lldb::Action::resume}, 5500);
  SCOPED_TRACE(s.transcript);
  ASSERT_EQ(s.lines.error, "");
  ASSERT_EQ(s.faults.size(), 2u);
  debuggers::expect_fault_picture(s.faults[0], thread1_faults,
                                  machine_code::host(),
                                  debuggers::live_process);
  debuggers::expect_fault_picture(s.faults[1], thread2_faults,
                                  machine_code::host(),
                                  debuggers::live_process);
  EXPECT_NE(s.faults[1].lwp, s.faults[0].lwp) << "one thread faulted twice";
  EXPECT_EQ(s.lines.count(expected::thread1_announces), 1u);
  EXPECT_EQ(s.lines.count(expected::thread2_announces), 1u);
  EXPECT_EQ(s.end, lldb::End::killed) << "did not live to the end of the watch";
  EXPECT_EQ(s.threads_when_watch_ended, 2)
      << contract::thread1_name << " has not ended";
  const std::vector<double> beats = s.lines.times(expected::thread2_heartbeat);
  ASSERT_FALSE(beats.empty()) << "no heartbeat of " << contract::thread2_name;
  EXPECT_THAT(beats[0] - s.faults[1].ms, AtOnce())
      << contract::thread2_name
      << "'s heartbeat did not follow its fault at once";
}

// lldb reads the signal and the frames from the core, and no fault address.
void lldb_core() {
  const PlainRunCore core;
  ASSERT_NE(core.path(), "");
  const lldb::Session s = lldb::inspect_core(FAULTDEMO_EXE, core.path());
  SCOPED_TRACE(s.transcript);
  ASSERT_EQ(s.faults.size(), 1u);
  debuggers::expect_fault_picture(s.faults[0], thread1_faults,
                                  machine_code::host(),
                                  debuggers::core_file_to_lldb);
}

// eu-stack lists every thread of the core with its frames, innermost first.
void eu_stack_core() {
  const PlainRunCore core;
  ASSERT_NE(core.path(), "");
  const eu_stack::Stacks stacks = eu_stack::of_core(core.path(), FAULTDEMO_EXE);
  SCOPED_TRACE(stacks.listing);
  const std::vector<std::string>& threads = stacks.threads;
  EXPECT_EQ(threads.size(), 3u);
  std::size_t faulted = 0;
  for (const std::string& frames : threads) {
    if (testing::Value(frames, HasSubstr(contract::fault_function))) {
      ++faulted;
      EXPECT_THAT(
          frames,
          ContainsRegex("^#0 +0x[0-9a-f]+ " +
                        literally(contract::fault_at_zero_symbol.demangled) +
                        "\n#1 +0x[0-9a-f]+ " +
                        literally(contract::thread1_proc_symbol.demangled) +
                        "\n"));
    }
  }
  EXPECT_EQ(faulted, 1u) << "threads in " << contract::fault_function;
}

// The core's notes: the signal's details as the kernel gave them, and one
// register set for each of the three threads.
void eu_readelf_notes() {
  const PlainRunCore core;
  ASSERT_NE(core.path(), "");
  const std::string notes =
      support::output_of(support::tools::eu_readelf, {"-n", core.path()});
  SCOPED_TRACE(notes);
  EXPECT_THAT(notes, ContainsRegex(R"(CORE +[0-9]+ +SIGINFO
 +si_signo: 11, si_errno: 0, si_code: 1
 +fault address: 0
)"));
  std::size_t prstatus = 0;
  for (std::size_t at = notes.find(" PRSTATUS\n"); at != std::string::npos;
       at = notes.find(" PRSTATUS\n", at + 1)) {
    ++prstatus;
  }
  EXPECT_EQ(prstatus, 3u);
}

#if !BACKWARD_NAMES_EVERY_FRAME
// The line of workers.cpp where thread1_proc calls fault_at_zero.
int thread1s_call_line() {
  const std::vector<std::string> source =
      support::lines_of(support::read_file(WORKERS_SOURCE));
  bool in_thread1 = false;
  for (std::size_t number = 1; number <= source.size(); ++number) {
    const std::string& line = source[number - 1];
    in_thread1 = in_thread1 ||
                 line.rfind("void " + contract::thread1_body + "(", 0) == 0;
    if (in_thread1 &&
        testing::Value(line, HasSubstr(contract::fault_function + "();"))) {
      return static_cast<int>(number);
    }
  }
  ADD_FAILURE() << "no call of " << contract::fault_function << " in "
                << contract::thread1_body;
  return 0;
}
#endif

// backward-cpp's handler, preloaded: its report names the frames and the
// kind of fault, and the process still ends by SIGSEGV.
void backward_preloaded() {
  child::Options options;
  options.argv = {FAULTDEMO_EXE};
  options.environment = {std::string("LD_PRELOAD=") + BACKWARD_REPORTER_LIB};
  const child::Run run = child::run(options);
  SCOPED_TRACE(run.describe());
  expected::expect_ended_by_sigsegv(run);
  EXPECT_EQ(expected::parse(run).count(expected::thread1_announces), 1u);
  // Frames are numbered from the innermost; backward-cpp prints the
  // outermost first.
  EXPECT_THAT(run.err, ContainsRegex(R"(#0 +Source ".*/workers\.cpp", )"
                                     R"(line [0-9]+, in )" +
                                     contract::fault_function + " "));
#if BACKWARD_NAMES_EVERY_FRAME
  EXPECT_THAT(run.err, ContainsRegex(R"(#1 +Source ".*/workers\.cpp", )"
                                     R"(line [0-9]+, in )" +
                                     contract::thread1_body + " "));
#else
  // backward-cpp 1.6 gives a frame the name of the last function declaration
  // that follows the frame's function in the debug info (its search keeps a
  // stale match for declarations), and clang's optimised builds declare the
  // functions they call after their callers. The frame is then told by its
  // line: thread1_proc's call of fault_at_zero.
  EXPECT_THAT(run.err,
              ContainsRegex(R"(#1 +Source ".*/workers\.cpp", line )" +
                            std::to_string(thread1s_call_line()) + ", in "));
#endif
  EXPECT_THAT(run.err, HasSubstr("Address not mapped to object"));
}

// faultdemo built with a sanitizer, run with the given options for it.
child::Run sanitized_run(const char* exe, const std::string& options) {
  child::Options run;
  run.argv = {exe};
  run.environment = {options, "UBSAN_OPTIONS="};
  return child::run(run);
}

// What AddressSanitizer's and ThreadSanitizer's reports of the fault share:
// a write to address 0, in fault_at_zero called from thread1_proc, after
// Thread 1's announcement; then the sanitizer ends the process with its
// status.
void expect_sanitizer_report(const child::Run& run, const std::string& tool,
                             int status) {
  EXPECT_FALSE(run.timed_out);
  EXPECT_EQ(expected::parse(run).count(expected::thread1_announces), 1u);
  EXPECT_TRUE(WIFEXITED(run.status) && WEXITSTATUS(run.status) == status)
      << "not ended by " << tool << " with status " << status;
  const std::string& err = run.err;
  EXPECT_THAT(err, HasSubstr("ERROR: " + tool +
                             ": SEGV on unknown address 0x000000000000"));
  EXPECT_THAT(err, HasSubstr("The signal is caused by a WRITE memory access"));
  // AddressSanitizer gives each frame's pc, ThreadSanitizer does not.
  EXPECT_THAT(err,
              support::HasMatch(
                  "#0 (0x[0-9a-f]+ in )?" +
                  literally(contract::fault_at_zero_symbol.demangled) +
                  R"( .*workers\.cpp:[0-9]+.*\n +#1 (0x[0-9a-f]+ in )?)" +
                  literally(contract::thread1_proc_symbol.demangled) + " "))
      << "no frames " << contract::fault_function << " <- "
      << contract::thread1_body;
}

// UndefinedBehaviorSanitizer names the store first; AddressSanitizer's own
// SIGSEGV handler reports the fault and exits with status 1. Its thread
// numbers follow the start order: Thread 2, started first, is T1, and
// Thread 1 is T2.
void asan_build() {
  const child::Run run = sanitized_run(ASAN_EXE, "ASAN_OPTIONS=");
  SCOPED_TRACE(run.describe());
  expect_sanitizer_report(run, "AddressSanitizer", 1);
  EXPECT_THAT(run.err, ContainsRegex(R"(workers\.cpp:[0-9]+:[0-9]+: runtime )"
                                     R"(error: store to null pointer)"));
  EXPECT_THAT(run.err, ContainsRegex(R"(SEGV on unknown address 0x0+ \(pc )"
                                     R"(0x[0-9a-f]+ bp 0x[0-9a-f]+ sp )"
                                     R"(0x[0-9a-f]+ T2\))"));
  EXPECT_THAT(run.err, HasSubstr("Thread T2 (" + contract::thread1_name +
                                 ") created by T0 here"));
}

// Without AddressSanitizer's SIGSEGV handler the fault meets the default
// action again; UndefinedBehaviorSanitizer still names the store.
void asan_build_without_its_handler() {
  const child::Run run = sanitized_run(ASAN_EXE, "ASAN_OPTIONS=handle_segv=0");
  SCOPED_TRACE(run.describe());
  expected::expect_ended_by_sigsegv(run);
  EXPECT_EQ(expected::parse(run).count(expected::thread1_announces), 1u);
  EXPECT_THAT(run.err, HasSubstr("runtime error: store to null pointer"));
  EXPECT_THAT(run.err, testing::Not(HasSubstr("AddressSanitizer")));
}

// ThreadSanitizer reports the fault, exits with its status 66, and finds no
// data race: the lines go out under the stream's lock, and the one flag is
// written before either worker starts.
void tsan_build() {
  const child::Run run = sanitized_run(TSAN_EXE, "TSAN_OPTIONS=");
  SCOPED_TRACE(run.describe());
  expect_sanitizer_report(run, "ThreadSanitizer", 66);
  EXPECT_THAT(run.err, testing::Not(HasSubstr("data race")));
}

const support::Tool asan_build_tool{"faultdemo built with AddressSanitizer",
                                    "gcc's libasan8 and libubsan1", ASAN_EXE};
const support::Tool tsan_build_tool{"faultdemo built with ThreadSanitizer",
                                    "gcc's libtsan2", TSAN_EXE};

const support::Tool backward_reporter{"backward-cpp's preloadable reporter",
                                      "libbackward-cpp-dev and libdw-dev",
                                      BACKWARD_REPORTER_LIB};

// What a watcher looks at: the live process, or the core of a plain run.
enum class Looks { at_the_process, at_a_core };

struct Watcher {
  const char* name;
  std::vector<support::Tool> tools;
  Looks looks;
  void (*watch)();
};

class Watchers : public testing::TestWithParam<Watcher> {};

TEST_P(Watchers, SeeThread1sFault) {
  SKIP_WITHOUT(GetParam().tools);
  if (GetParam().looks == Looks::at_a_core) {
    SKIP_UNLESS_CORES_LAND_HERE();
  }
  GetParam().watch();
}

INSTANTIATE_TEST_SUITE_P(
    Watchers, Watchers,
    testing::Values(Watcher{"LldbLiveWithAnArgument",
                            {support::tools::lldb, lldb::python_module},
                            Looks::at_the_process,
                            lldb_live},
                    Watcher{"LldbOnTheCore",
                            {support::tools::lldb, lldb::python_module},
                            Looks::at_a_core,
                            lldb_core},
                    Watcher{"EuStackOnTheCore",
                            {support::tools::eu_stack},
                            Looks::at_a_core,
                            eu_stack_core},
                    Watcher{"EuReadelfNotesOfTheCore",
                            {support::tools::eu_readelf},
                            Looks::at_a_core,
                            eu_readelf_notes},
                    Watcher{"BackwardCppPreloaded",
                            {backward_reporter},
                            Looks::at_the_process,
                            backward_preloaded},
                    Watcher{"AddressSanitizerBuild",
                            {asan_build_tool},
                            Looks::at_the_process,
                            asan_build},
                    Watcher{"AddressSanitizerBuildWithoutItsSegvHandler",
                            {asan_build_tool},
                            Looks::at_the_process,
                            asan_build_without_its_handler},
                    Watcher{"ThreadSanitizerBuild",
                            {tsan_build_tool},
                            Looks::at_the_process,
                            tsan_build}),
    expected::row_name);

}  // namespace
