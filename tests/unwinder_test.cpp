// faultdemo under an in-process crash reporter's unwinder, as crash handlers
// begin on every architecture: libgcc's _Unwind_Backtrace called from a
// SIGSEGV handler preloaded into the unchanged executable.
#include <string>

#include <gtest/gtest.h>

#include "child.h"
#include "contract.h"
#include "expected_faults.h"
#include "output.h"
#include "tools.h"
#include "unwinding.h"

namespace {

const support::Tool unwind_reporter{"the unwind reporter (tests/reporters)",
                                    "g++", UNWIND_REPORTER_LIB};

// The unwind tables lead the walk from the store, through the signal frame,
// to Thread 1's body; the handler then lets the default action end the
// process, which still dies by SIGSEGV after its usual output.
TEST(Unwinder, FromTheSignalHandlerReachesThread1sBody) {
  SKIP_WITHOUT(unwind_reporter, support::tools::readelf);
  child::Options options;
  options.argv = {FAULTDEMO_EXE};
  options.environment = {std::string("LD_PRELOAD=") + UNWIND_REPORTER_LIB};
  const child::Run run = child::run(options);
  SCOPED_TRACE(run.describe());
  expected::expect_ended_by_sigsegv(run);
  expected::expect_plain_run_output(run, expected::at_once_max);
  expected::expect_unwound_through(
      run.err, FAULTDEMO_EXE, support::function_symbols(FAULTDEMO_EXE),
      contract::fault_function, debuggers::thread1_faults.worker);
}

}  // namespace
