/*
 * Checks one recorded fault against the expected picture through gtest, so mismatches land in the
 * running test and nothing is returned. The live variant runs the common check first and then adds
 * the thread's name.
 */
#include "fault_picture.h"

#include <signal.h>

#include <regex>

#include <gtest/gtest.h>

#include "machine_code.h"

namespace debuggers {

void expect_fault_picture(const Fault& fault, const Faulting& who,
                          Siginfo siginfo) {
  SCOPED_TRACE(std::string("fault in ") + who.worker);
  EXPECT_EQ(fault.threads, who.threads);
  EXPECT_EQ(fault.others.size() + 1, fault.threads);
  EXPECT_EQ(fault.signo, SIGSEGV);
  if (siginfo == Siginfo::full) {
    EXPECT_EQ(fault.code, SEGV_MAPERR);
    EXPECT_EQ(fault.address, "0x0");
  }
#if MACHINE_CODE_KNOWN
  EXPECT_TRUE(std::regex_match(fault.instruction,
                               machine_code::store_zero_through_register))
      << fault.instruction;
#endif
  // ASSERT returns from this function, so the two lookups below never index past a short
  // backtrace.
  ASSERT_GE(fault.frames.size(), 2u);
  EXPECT_EQ(fault.frames[0], "fault_at_zero");
  EXPECT_EQ(fault.frames[1], who.worker);
}

void expect_live_fault_picture(const Fault& fault, const Faulting& who) {
  expect_fault_picture(fault, who);
  EXPECT_EQ(fault.thread_name, who.name);
}

}  // namespace debuggers
