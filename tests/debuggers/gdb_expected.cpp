/*
 * Holds the expectations for a Session against the demo's known schedule, reported through gtest.
 * The two session-level checks pick rows from a table of who faults in turn and pass each recorded
 * fault to the common picture check. Times are compared relative to the first output line, not to
 * the debugger's start, so the debugger's startup time does not count. ASSERT guards stand before
 * the lookups that depend on them.
 */
#include "gdb_expected.h"

#include <signal.h>

#include <regex>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "output.h"

namespace gdb {

using expected::AboutMs;
using expected::AtOnce;

const char* const faulting_function = "fault_at_zero";

// Ordered by turn, so the index of a fault in a session is also the index of its row here.
const Faulting faulting[2] = {
    {"thread1_proc", "Thread 1", expected::thread1_announces, 3},
    {"thread2_proc", "Thread 2", expected::thread2_announces, 2},
};

void expect_fault_picture(const Fault& fault, const Faulting& who,
                          const machine_code::Architecture* arch,
                          const Gives& gives) {
  SCOPED_TRACE(std::string("fault in ") + who.worker);
  EXPECT_EQ(fault.threads, who.threads);
  EXPECT_EQ(fault.others.size() + 1, fault.threads);
  EXPECT_EQ(fault.signo, SIGSEGV);
  // Checked just where the target supplies them; otherwise the fields hold no usable values to
  // compare.
  if (gives.siginfo) {
    EXPECT_EQ(fault.code, SEGV_MAPERR);
    EXPECT_EQ(fault.address, "0x0");
  }
  if (gives.thread_names) {
    EXPECT_EQ(fault.thread_name, who.name);
  }
  if (arch != nullptr) {
    EXPECT_TRUE(
        std::regex_match(fault.instruction, arch->store_zero_through_register))
        << fault.instruction;
  }
  ASSERT_GE(fault.frames.size(), 2u);
  EXPECT_EQ(fault.frames[0], faulting_function);
  EXPECT_EQ(fault.frames[1], who.worker);
}

void expect_resumed_past_every_store(const Session& s, std::size_t faults,
                                     const machine_code::Architecture* arch,
                                     const Gives& gives) {
  ASSERT_EQ(s.lines.error, "");
  ASSERT_FALSE(s.lines.lines.empty());
  EXPECT_EQ(s.lines.lines.front().text, expected::main_heartbeat);
  EXPECT_EQ(s.end, End::killed) << "did not live to the end of the watch";
  EXPECT_EQ(s.threads_when_watch_ended, 2) << "Thread 1 has not ended";
  // Zero point for the schedule below; the earlier ASSERT_FALSE makes front() valid.
  const double first = s.lines.lines.front().ms;

  const std::vector<double> main_beats =
      s.lines.times(expected::main_heartbeat);
  EXPECT_GE(main_beats.size(), 4u);
  expected::expect_about_every_second(main_beats, "Main Thread's heartbeat");

  ASSERT_EQ(s.faults.size(), faults);
  // Thread 2 announces only when armed: one expected fault means 0 announcements, two mean 1. The
  // count passed in must be 1 or 2, as the subtraction would wrap at 0 and the table has two rows.
  EXPECT_EQ(s.lines.count(expected::thread2_announces), faults - 1);
  for (std::size_t i = 0; i < faults; ++i) {
    const Faulting& who = faulting[i];
    // An ASSERT failing in there leaves just that function, so this loop still goes on to the
    // timing checks.
    expect_fault_picture(s.faults[i], who, arch, gives);
    ASSERT_EQ(s.lines.count(who.announcement), 1u) << who.name;
    const double announced = s.lines.at(who.announcement) - first;
    // The first fault is due about 1000 ms after the first line, the second about 2000 ms.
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
    // Starts at 1, so the loop body is skipped when Thread 1 alone faults. Differing lwps show
    // that the second fault came from another thread.
    EXPECT_NE(s.faults[i].lwp, s.faults[0].lwp) << "one thread faulted twice";
    EXPECT_THAT(beats[0] - s.faults[i].ms, AtOnce())
        << "Thread 2's heartbeat did not follow its fault at once";
  }
}

void expect_first_fault_ends_the_process(const Session& s,
                                         const machine_code::Architecture* arch,
                                         const Gives& gives) {
  // Exactly one fault: a second would mean the process outlived the first signal. It also guards
  // the lookup below.
  ASSERT_EQ(s.faults.size(), 1u);
  expect_fault_picture(s.faults[0], faulting[0], arch, gives);
  EXPECT_EQ(s.end, End::signal);
  EXPECT_EQ(s.end_value, SIGSEGV);
  ASSERT_EQ(s.lines.error, "");
  EXPECT_EQ(s.lines.count(expected::thread1_announces), 1u);
  EXPECT_EQ(s.lines.count(expected::thread2_announces), 0u);
  EXPECT_EQ(s.lines.count(expected::thread2_heartbeat), 0u);
}

}  // namespace gdb
