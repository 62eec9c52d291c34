// faultdemo as a debugger sees it: the picture at each fault, what the
// program does when a thread is moved past its store, and its core.
#include <signal.h>
#include <sys/wait.h>

#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "arguments.h"
#include "contract.h"
#include "core_dump.h"
#include "expected_faults.h"
#include "facts.h"
#include "gdb_client.h"
#include "machine_code.h"
#include "system.h"
#include "tools.h"

namespace {

using expected::Arguments;
using gdb::Action;
using testing::Contains;
using testing::HasSubstr;

class Debugger : public testing::Test {
 protected:
  void SetUp() override { SKIP_WITHOUT(support::tools::gdb); }
};

using debuggers::core_file;
using debuggers::live_process;

class Resumed : public Debugger,
                public testing::WithParamInterface<Arguments> {};

// Moved past each store, the faulting thread goes on.
TEST_P(Resumed, PastEveryStoreTheOtherThreadsGoOn) {
  const gdb::Session s = gdb::debug(FAULTDEMO_EXE, GetParam().args,
                                    {Action::resume, Action::resume}, 5500);
  SCOPED_TRACE(s.transcript);
  debuggers::expect_resumed_past_every_store(
      s, GetParam().faults, machine_code::of_executable(FAULTDEMO_EXE),
      live_process);
}

class PassedOn : public Debugger,
                 public testing::WithParamInterface<Arguments> {};

// gdb's pc at each fault is the store that the build's facts name: as far
// into fault_at_zero as the fault instruction lies in the binary.
TEST_F(Debugger, PcIsTheFaultInstructionOfTheBuildsFacts) {
  const support::BuildFacts facts = support::read_build_facts(BUILD_FACTS);
  const gdb::Session s =
      gdb::debug(FAULTDEMO_EXE, {"x"}, {Action::resume, Action::resume}, 3500);
  SCOPED_TRACE(s.transcript);
  ASSERT_EQ(s.faults.size(), 2u);
  for (const gdb::Fault& fault : s.faults) {
    EXPECT_EQ(
        fault.pc_in_function,
        static_cast<long long>(facts.fault_offset - facts.function_start));
    EXPECT_LT(facts.fault_offset, facts.function_end);
  }
}

TEST_P(PassedOn, TheFirstFaultEndsTheProcess) {
  const gdb::Session s =
      gdb::debug(FAULTDEMO_EXE, GetParam().args, {Action::pass}, 0);
  SCOPED_TRACE(s.transcript);
  debuggers::expect_first_fault_ends_the_process(
      s, machine_code::of_executable(FAULTDEMO_EXE), live_process);
}

const std::vector<Arguments> debugger_rows =
    expected::arguments({"NoArguments", "OneEmptyArgument", "OneArgument",
                         "Help", "SeveralArguments"});

INSTANTIATE_TEST_SUITE_P(Arguments, Resumed, testing::ValuesIn(debugger_rows),
                         expected::row_name);
INSTANTIATE_TEST_SUITE_P(Arguments, PassedOn, testing::ValuesIn(debugger_rows),
                         expected::row_name);

// The core of a plain run holds all three threads: Thread 1 at its store,
// Thread 2 asleep, and the Main Thread asleep or, when its second heartbeat
// raced the fault, still printing it.
TEST_F(Debugger, CoreOfAPlainRunShowsThread1AtItsStore) {
  SKIP_UNLESS_CORES_LAND_HERE();
  const support::CoreDump dump({FAULTDEMO_EXE});
  ASSERT_TRUE(WIFSIGNALED(dump.run().status)) << dump.run().describe();
  ASSERT_TRUE(WCOREDUMP(dump.run().status)) << dump.run().describe();
  ASSERT_NE(dump.core_path(), "");

  const gdb::Session s = gdb::inspect_core(FAULTDEMO_EXE, dump.core_path());
  SCOPED_TRACE(s.transcript);
  ASSERT_EQ(s.faults.size(), 1u);
  const gdb::Fault& fault = s.faults[0];
  debuggers::expect_fault_picture(fault, debuggers::thread1_faults,
                                  machine_code::of_executable(FAULTDEMO_EXE),
                                  core_file);
  ASSERT_EQ(fault.others.size(), 2u);
  for (const gdb::Fault::Other& other : fault.others) {
    SCOPED_TRACE(testing::PrintToString(other.frames));
    ASSERT_FALSE(other.frames.empty());
    if (other.frames.back() == "main") {
      EXPECT_THAT(other.frames,
                  testing::AnyOf(Contains(HasSubstr("nanosleep")),
                                 Contains(HasSubstr("print_line"))));
    } else {
      EXPECT_THAT(other.frames, Contains(HasSubstr(contract::thread2_body)));
      EXPECT_THAT(other.frames, Contains(HasSubstr("nanosleep")));
    }
  }
}

}  // namespace
