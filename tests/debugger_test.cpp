// faultdemo as a debugger sees it: the picture at each fault, what the
// program does when a thread is moved past its store, and its core.
#include <signal.h>
#include <sys/wait.h>

#include <regex>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "arguments.h"
#include "core_dump.h"
#include "gdb_client.h"
#include "machine_code.h"
#include "output.h"
#include "system.h"
#include "tools.h"

namespace {

using expected::AboutMs;
using expected::Arguments;
using expected::AtOnce;
using gdb::Action;
using gdb::End;
using testing::Contains;
using testing::HasSubstr;

class Debugger : public testing::Test {
 protected:
  void SetUp() override { SKIP_WITHOUT(support::tools::gdb); }
};

// Who faults, in turn: Thread 1 with all three threads alive, then, if
// armed, Thread 2 once Thread 1 has been moved on and has ended.
struct Faulting {
  const char* worker;
  const char* name;
  const std::string& announcement;
  std::size_t threads;
};
const Faulting faulting[] = {
    {"thread1_proc", "Thread 1", expected::thread1_announces, 3},
    {"thread2_proc", "Thread 2", expected::thread2_announces, 2},
};

// What every fault of faultdemo looks like: one 32-bit store of 0 through a
// register, to address 0, in fault_at_zero, called from the worker's body.
// (A core keeps no thread names; a live process shows them: see
// expect_live_fault_picture.)
void expect_fault_picture(const gdb::Fault& fault, const Faulting& who) {
  SCOPED_TRACE(std::string("fault in ") + who.worker);
  EXPECT_EQ(fault.threads, who.threads);
  EXPECT_EQ(fault.others.size() + 1, fault.threads);
  EXPECT_EQ(fault.signo, SIGSEGV);
  EXPECT_EQ(fault.code, SEGV_MAPERR);
  EXPECT_EQ(fault.address, "0x0");
#if MACHINE_CODE_KNOWN
  EXPECT_TRUE(std::regex_match(fault.instruction,
                               machine_code::store_zero_through_register))
      << fault.instruction;
#endif
  ASSERT_GE(fault.frames.size(), 2u);
  EXPECT_EQ(fault.frames[0], "fault_at_zero");
  EXPECT_EQ(fault.frames[1], who.worker);
}

void expect_live_fault_picture(const gdb::Fault& fault, const Faulting& who) {
  expect_fault_picture(fault, who);
  EXPECT_EQ(fault.thread_name, who.name);
}

class Resumed : public Debugger,
                public testing::WithParamInterface<Arguments> {};

// Moved past each store, the faulting thread goes on: Thread 1 ends, and
// Thread 2, armed or not, ends up printing its heartbeat once a second
// beside the Main Thread's, from about 2 s on.
TEST_P(Resumed, PastEveryStoreTheOtherThreadsGoOn) {
  const std::size_t faults = GetParam().faults;
  const gdb::Session s = gdb::debug(FAULTDEMO_EXE, GetParam().args,
                                    {Action::resume, Action::resume}, 5500);
  SCOPED_TRACE(s.transcript);
  ASSERT_EQ(s.lines.error, "");
  ASSERT_FALSE(s.lines.lines.empty());
  EXPECT_EQ(s.lines.lines.front().text, expected::main_heartbeat);
  EXPECT_EQ(s.end, End::killed) << "did not live to the end of the watch";
  EXPECT_EQ(s.threads_when_watch_ended, 2) << "Thread 1 has not ended";
  const double first = s.lines.lines.front().ms;

  const std::vector<double> main_beats =
      s.lines.times(expected::main_heartbeat);
  EXPECT_GE(main_beats.size(), 4u);
  expected::expect_about_every_second(main_beats, "Main Thread's heartbeat");

  ASSERT_EQ(s.faults.size(), faults);
  EXPECT_EQ(s.lines.count(expected::thread2_announces), faults - 1);
  for (std::size_t i = 0; i < faults; ++i) {
    const Faulting& who = faulting[i];
    expect_live_fault_picture(s.faults[i], who);
    ASSERT_EQ(s.lines.count(who.announcement), 1u) << who.name;
    const double announced = s.lines.at(who.announcement) - first;
    EXPECT_THAT(announced, AboutMs(1000.0 * static_cast<double>(i + 1)))
        << who.name << " announced";
    // The driver's clock and the watcher's reading of the pipe are two
    // observers: the fault comes with the announcement, give or take.
    EXPECT_NEAR(s.faults[i].ms - first, announced, expected::at_once_max);
  }

  const std::vector<double> beats = s.lines.times(expected::thread2_heartbeat);
  ASSERT_GE(beats.size(), 2u);
  expected::expect_about_every_second(beats, "Thread 2's heartbeat");
  EXPECT_THAT(beats[0] - first, AboutMs(2000)) << "Thread 2's first heartbeat";
  // Moved past its own store, Thread 2 goes straight on to its heartbeat.
  for (std::size_t i = 1; i < faults; ++i) {
    EXPECT_NE(s.faults[i].lwp, s.faults[0].lwp) << "one thread faulted twice";
    EXPECT_THAT(beats[0] - s.faults[i].ms, AtOnce())
        << "Thread 2's heartbeat did not follow its fault at once";
  }
}

class PassedOn : public Debugger,
                 public testing::WithParamInterface<Arguments> {};

// Delivered, Thread 1's SIGSEGV ends the whole process there and then: an
// armed Thread 2 never gets to announce its own.
TEST_P(PassedOn, TheFirstFaultEndsTheProcess) {
  const gdb::Session s =
      gdb::debug(FAULTDEMO_EXE, GetParam().args, {Action::pass}, 0);
  SCOPED_TRACE(s.transcript);
  ASSERT_EQ(s.faults.size(), 1u);
  expect_live_fault_picture(s.faults[0], faulting[0]);
  EXPECT_EQ(s.end, End::signal);
  EXPECT_EQ(s.end_value, SIGSEGV);
  ASSERT_EQ(s.lines.error, "");
  EXPECT_EQ(s.lines.count(expected::thread1_announces), 1u);
  EXPECT_EQ(s.lines.count(expected::thread2_announces), 0u);
  EXPECT_EQ(s.lines.count(expected::thread2_heartbeat), 0u);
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
  const std::string elsewhere = support::cores_elsewhere();
  if (!elsewhere.empty()) {
    GTEST_SKIP() << elsewhere;
  }
  const support::CoreDump dump({FAULTDEMO_EXE});
  ASSERT_TRUE(WIFSIGNALED(dump.run().status)) << dump.run().describe();
  ASSERT_TRUE(WCOREDUMP(dump.run().status)) << dump.run().describe();
  ASSERT_NE(dump.core_path(), "");

  const gdb::Session s = gdb::inspect_core(FAULTDEMO_EXE, dump.core_path());
  SCOPED_TRACE(s.transcript);
  ASSERT_EQ(s.faults.size(), 1u);
  const gdb::Fault& fault = s.faults[0];
  expect_fault_picture(fault, faulting[0]);
  ASSERT_EQ(fault.others.size(), 2u);
  for (const gdb::Fault::Other& other : fault.others) {
    SCOPED_TRACE(testing::PrintToString(other.frames));
    ASSERT_FALSE(other.frames.empty());
    if (other.frames.back() == "main") {
      EXPECT_THAT(other.frames,
                  testing::AnyOf(Contains(HasSubstr("nanosleep")),
                                 Contains(HasSubstr("print_line"))));
    } else {
      EXPECT_THAT(other.frames, Contains(HasSubstr("thread2_proc")));
      EXPECT_THAT(other.frames, Contains(HasSubstr("nanosleep")));
    }
  }
}

}  // namespace
